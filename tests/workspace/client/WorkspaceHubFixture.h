/*
 * Gives workspace client tests a WorkspaceHub over temporary settings and an in-memory secret
 * store, and turns its callback operations into plain results. A test seeds connections or tokens,
 * makes a hub, starts an operation and lets await run the main loop until the completion fires.
 * The hub works on the fixture's own settings and secrets, so a test can inspect afterwards what
 * the hub wrote there.
 */
#pragma once

#include "platform/Defaults.h"
#include "platform/GLibMainQueue.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/TempHome.h"
#include "workspace/client/WorkspaceHub.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace morvex::test {

inline const Uuid kMemberID = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");

inline WorkspaceConnectionProfile profileOf(std::string origin, std::string name = "Team") {
    return {std::move(origin), std::move(name), {kMemberID, "Ada", "member"}};
}

// A hub over a fresh home, settings file and in-memory secret store, on the
// thread's GLib main loop.
class WorkspaceHubFixture : public testing::Test {
  protected:
    std::unique_ptr<WorkspaceHub> makeHub(WorkspaceHub::Options options = {}) {
        return std::make_unique<WorkspaceHub>(queue, defaults, secrets, nullptr, std::move(options));
    }

    // A failed ASSERT_TRUE ends only this helper, so the calling test goes on unless it checks for
    // a fatal failure itself.
    void storeConnections(const std::vector<WorkspaceConnectionProfile>& profiles) {
        auto list = nlohmann::json::array();
        for (const auto& profile : profiles)
            list.push_back(toJson(profile));
        ASSERT_TRUE(defaults.set(std::string(WorkspaceHub::kConnectionsKey), list));
    }

    std::optional<std::string> storedToken(const std::string& origin) {
        return secrets.item(std::string(WorkspaceHub::kService), origin);
    }
    void giveToken(const std::string& origin, std::string token = "T0K3N") {
        secrets.items[{std::string(WorkspaceHub::kService), origin}] = std::move(token);
    }

    // Starts an operation and runs the main loop until its completion has run.
    template <typename T> Result<T> await(std::function<void(WorkspaceHub::Completion<T>)> start) {
        // Empty means that the completion has not run yet, so an operation that ends in an error
        // still counts as finished.
        std::optional<Result<T>> result;
        start([&](Result<T> value) { result = std::move(value); });
        if (!runMainContextUntil([&] { return result.has_value(); }))
            return fail("The operation never finished.", "test.timeout");
        return std::move(*result);
    }

    // Members are built in this order, and defaults takes its path from home, so home has to stay
    // ahead of it.
    TempHome home;
    GLibMainQueue queue;
    Defaults defaults{home.root() / "defaults.json"};
    MemorySecretStore secrets;
};

} // namespace morvex::test
