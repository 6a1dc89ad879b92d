#pragma once

#include "cloud/account/MorvexCloud.h"
#include "cloud/controller/CloudDocumentController.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "platform/MainQueue.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/PolledMainContext.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace morvex::test {

// The product's web origin and its cloud service in one loopback server:
// configuration, the signed-in user, files, teams and the two database
// functions, each answering what a test routes to it.
class CloudStandIn {
  public:
    static constexpr const char* kConfigPath = "/auth/desktop/config";
    static constexpr const char* kUserPath = "/auth/v1/user";
    static constexpr const char* kCreatePath = "/rest/v1/rpc/desktop_create_document";
    static constexpr const char* kSavePath = "/rest/v1/rpc/desktop_save_document";
    static constexpr const char* kDocumentsPath = "/rest/v1/desktop_documents";
    static constexpr const char* kMembershipsPath = "/rest/v1/team_members";
    static constexpr const char* kTeamsPath = "/rest/v1/teams";

    const Uuid userID = Uuid::random();
    const Uuid createdID = Uuid::random();

    CloudStandIn() {
        server.route(kConfigPath,
                     {.body = nlohmann::json{{"supabaseURL", server.baseURL()}, {"anonKey", "anon"}}.dump()});
        server.route(
            kUserPath,
            {.body = nlohmann::json{{"id", userID.toString()}, {"email", "ada@example.com"}}.dump()});
        server.route(kCreatePath, {.body = "\"" + createdID.toString() + "\""});
        server.route(kSavePath, {.body = "4"});
        server.route(kDocumentsPath, {.body = "[]"});
        server.route(kMembershipsPath, {.body = "[]"});
        server.route(kTeamsPath, {.body = "[]"});
    }

    std::string origin() const { return server.baseURL(); }

    // The bodies sent to `path`, in order, as JSON.
    std::vector<nlohmann::json> bodiesTo(const std::string& path) const {
        std::vector<nlohmann::json> bodies;
        for (const auto& request : server.requests())
            if (request.path == path) bodies.push_back(nlohmann::json::parse(request.body));
        return bodies;
    }

    std::size_t requestsTo(const std::string& path) const {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.path == path;
        return count;
    }

    LoopbackHttpServer server;
};

// Runs the GLib main context, and the manual queue between its turns, until
// `done` holds; false when that takes unreasonably long.
inline bool settle(ManualMainQueue& queue, const std::function<bool()>& done) {
    return runMainContextPollingUntil([&] {
        queue.runPending();
        return done();
    });
}

// A cloud account pointed at the stand-in, signed in by a stored session
// (or signed out), with a browser that records the pages it is asked to open.
class CloudAccount {
  public:
    CloudAccount(ManualMainQueue& queue, const CloudStandIn& standIn, bool signedIn)
        : defaults(AppPaths::configuration() / "cloud-defaults.json") {
        (void)defaults.set(std::string(kCloudOriginDefaultsKey), standIn.origin());
        if (signedIn) {
            // A session good for a long time, so nothing renews it.
            auto session = nlohmann::json{
                {"access_token", "access"}, {"expires_at", 4102444800.0}, {"refresh_token", "refresh"}};
            for (const auto& account : {standIn.origin(), standIn.origin() + "/"})
                (void)secrets.write(std::string(MorvexCloud::vaultService), account, session.dump());
        }
        cloud = MorvexCloud::create({.queue = queue,
                                     .defaults = defaults,
                                     .secrets = secrets,
                                     .openBrowser = [this](const std::string& url) {
                                         openedPages.push_back(url);
                                         return true;
                                     }});
        // The stored session is read off the main thread.
        EXPECT_TRUE(settle(queue, [&] { return !cloud->isRestoringSession(); }));
    }

    Defaults defaults;
    MemorySecretStore secrets;
    std::vector<std::string> openedPages;
    std::shared_ptr<MorvexCloud> cloud;
};

// The model's content as the controller compares it after a save.
inline std::string compactData(const CanvasModel& model) {
    return encodeMorvexDocument(model.sessionDocument(), DocumentLayout::compact).value();
}

// Links the model to a cloud file as a finished save would, leaving it clean.
inline CloudReference linkToCloud(CanvasModel& model, const std::string& origin, const Uuid& userID,
                                  std::int64_t revision = 3) {
    CloudReference reference{Uuid::random(), revision, origin, userID};
    model.completeCloudSave(reference, compactData(model), model.title(), model.documentID());
    return reference;
}

} // namespace morvex::test
