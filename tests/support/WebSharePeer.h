#pragma once

#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/MorvexDocument.h"
#include "tests/support/WorkspaceServerPeer.h"
#include "workspace/client/WorkspaceHub.h"

#include <gtest/gtest.h>
#include <string>

namespace morvex::test {

// The workspace server stand-in with an owner, set up so that a hub on this
// computer may publish web links there: the stand-in's loopback address is
// taken as a web-link workspace, and it also plays the short-link service.
struct WebSharePeer {
    explicit WebSharePeer(WorkspaceServerOptions options = {}) : server(std::move(options)) {
        if (!server.isRunning()) return;
        if (auto session = server.setup("Ann"); session && session->contains("token"))
            token = (*session)["token"].get<std::string>();
    }

    bool isReady() const { return server.isRunning() && !token.empty(); }
    std::string origin() const { return server.origin(); }

    WorkspaceConnectionProfile profile() const {
        return {origin(), server.options().name, WorkspaceMember{Uuid::random(), "Ann", "owner"}};
    }

    // Options of a hub signed in as the owner, with this workspace saved.
    WorkspaceHubOptions hubOptions() const {
        WorkspaceHubOptions options;
        options.tokenProvider = [token = token](const std::string&) -> Result<std::string> { return token; };
        options.profiles = std::vector<WorkspaceConnectionProfile>{profile()};
        options.webLinks.shareLinkEndpoint = origin() + "/api/share-links";
        options.webLinks.additionalOrigins = {origin()};
        return options;
    }

    // Stores the model's canvas on the server under `id`.
    void putCanvas(const Uuid& id, const CanvasModel& model) const {
        ASSERT_TRUE(server.editDocument(id, toJson(model.sessionDocument())).has_value());
    }
    // Stores an empty canvas with this title.
    void putCanvas(const Uuid& id, const std::string& title) const {
        MorvexDocument document;
        document.id = id;
        document.title = title;
        ASSERT_TRUE(server.editDocument(id, toJson(document)).has_value());
    }

    // What the server answers for the canvas's publication: null when none.
    nlohmann::json publication(const Uuid& id) const {
        auto reply = server.request("GET", "documents/" + id.toString() + "/web-share", std::nullopt, token);
        return reply ? reply->json() : nlohmann::json();
    }

    // Publishes one frame for the canvas without the application's client.
    void publishDirectly(const Uuid& id, const std::string& title) const {
        nlohmann::json frame = {{"id", Uuid::random().toString()},
                                {"title", title},
                                {"x", 0},
                                {"y", -100},
                                {"width", 200},
                                {"height", 100},
                                {"html", "<p>" + title + "</p>"},
                                {"pageID", Uuid::random().toString()},
                                {"pageTitle", "Page 1"}};
        auto reply =
            server.request("PUT", "documents/" + id.toString() + "/web-share",
                           nlohmann::json{{"version", 2}, {"title", title}, {"frames", {frame}}}, token);
        ASSERT_TRUE(reply && reply->status == 200) << (reply ? reply->body : reply.error().message);
    }

    WorkspaceServerPeer server;
    std::string token;
};

} // namespace morvex::test
