/*
 * Sets up a cloud account whose server, browser, clock, settings and secret store are all in the
 * test's hands. A test stores a session or changes a route first, then makes the account, which
 * reads its settings and secrets as it starts. Calls into the account finish through callbacks, so
 * the helpers keep running the main loop and the manual queue until the result is there.
 * Afterwards the test looks at the recorded requests, the opened pages and the stored session.
 */
#pragma once

#include "cloud/account/CloudEncoding.h"
#include "cloud/account/MorvexCloud.h"
#include "platform/Defaults.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/PolledMainContext.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace morvex::test {

inline constexpr const char* kConfigPath = "/auth/desktop/config";
inline constexpr const char* kUserPath = "/auth/v1/user";
// Gets no route from the constructor: a test that refreshes or exchanges a token sets its own
// answer.
inline constexpr const char* kTokenPath = "/auth/v1/token";
inline constexpr const char* kLogoutPath = "/auth/v1/logout";
inline constexpr const char* kDocumentsPath = "/rest/v1/desktop_documents";
// The same id as in the constructor's user answer; change both together, or the signed-in user no
// longer matches.
inline const Uuid kUserID = *Uuid::parse("5e3c1a2b-0000-4000-8000-00000000abcd");

// A cloud account against a loopback stand-in of the web origin and the
// service (one server for both), on a manual queue and a wall clock that
// moves only when the test moves it, with a browser that records the pages
// it is asked to open.
class CloudAccountFixture : public ::testing::Test {
  protected:
    CloudAccountFixture() {
        // The configuration names this same server as the service, so the auth and document paths
        // below are asked for here as well.
        routeConfiguration(server.baseURL());
        server.route(kUserPath, {.body = nlohmann::json{{"id", "5e3c1a2b-0000-4000-8000-00000000abcd"},
                                                        {"email", "ada@example.com"}}
                                             .dump()});
        server.route(kDocumentsPath, {.body = "[]"});
        server.route(kLogoutPath, {.status = 204, .contentType = "text/plain"});
    }

    std::string origin() const { return server.baseURL(); }

    void routeConfiguration(const std::string& supabaseURL, const std::string& anonKey = "anon") {
        server.route(kConfigPath,
                     {.body = nlohmann::json{{"supabaseURL", supabaseURL}, {"anonKey", anonKey}}.dump()});
    }

    CloudSession session(double lifetime, std::string access = "access",
                         std::string refresh = "refresh") const {
        // The expiry counts from the test's clock: a lifetime of 60 ends 60 after `wall`, and a
        // negative one gives a session that has already run out.
        return CloudSession{std::move(access), std::move(refresh), wall + lifetime};
    }

    void storeSession(const CloudSession& stored, const std::optional<std::string>& account = std::nullopt) {
        // Entries are found by service and account, the account being the origin unless a test
        // names another. Store the session before making the cloud, which reads it at the start.
        secrets.items[{std::string(MorvexCloud::vaultService), account.value_or(origin())}] =
            CloudEncoding::data(stored).value();
    }

    std::optional<std::string> storedSession(const std::optional<std::string>& account = std::nullopt) const {
        return secrets.item(std::string(MorvexCloud::vaultService), account.value_or(origin()));
    }

    // An account as it starts with `storedOrigin` in the settings (none: no
    // setting), once it has read its stored session.
    std::shared_ptr<MorvexCloud> makeCloud(std::optional<std::string> storedOrigin) {
        auto cloud = makeReadingCloud(std::move(storedOrigin));
        settle([&] { return !cloud->isRestoringSession(); });
        return cloud;
    }
    std::shared_ptr<MorvexCloud> makeCloud() { return makeCloud(origin()); }

    // The account as made, still reading its stored session.
    std::shared_ptr<MorvexCloud> makeReadingCloud(std::optional<std::string> storedOrigin) {
        // With no origin nothing is written, and a setting left by an earlier call in the same
        // test stays.
        if (storedOrigin) {
            EXPECT_TRUE(defaults.set(std::string(kCloudOriginDefaultsKey), *storedOrigin));
        }
        // The callbacks hold this fixture, so the account must not be used after the test ends.
        // The clock is read through `wall` at each call, so a later change takes effect at once.
        return MorvexCloud::create({.queue = queue,
                                    .defaults = defaults,
                                    .secrets = secrets,
                                    .openBrowser =
                                        [this](const std::string& url) {
                                            openedPages.push_back(url);
                                            return browserAccepts;
                                        },
                                    .activateApplication = [this] { ++activations; },
                                    .wallClock = [this] { return wall; }});
    }

    // Runs the loop and the manual queue until `done` holds.
    void settle(const std::function<bool()>& done) {
        // The assertion leaves only this function. After a timeout the caller carries on, which is
        // why `await` has a failure ready for a result that never came.
        ASSERT_TRUE(runMainContextPollingUntil([&] {
            queue.runPending();
            return done();
        }));
    }

    // `T` stands only in the return type and has to be named, as in `await<void>`. A callback that
    // runs at once, inside `start`, works too, as `result` exists before it.
    template <typename T, typename Start> Result<T> await(Start start) {
        std::optional<Result<T>> result;
        start([&result](Result<T> value) { result = std::move(value); });
        settle([&] { return result.has_value(); });
        return result.value_or(fail("never completed"));
    }

    Result<void> prepared(MorvexCloud& cloud) {
        return await<void>([&](MorvexCloud::Done done) { cloud.prepare(done); });
    }

    std::vector<LoopbackHttpServer::Request> requestsTo(const std::string& path) const {
        std::vector<LoopbackHttpServer::Request> found;
        for (const auto& request : server.requests())
            if (request.path == path) found.push_back(request);
        return found;
    }

    // Has to stay above `defaults`, whose path is built from it: members are initialised in the
    // order they are declared.
    TempHome home;
    ManualMainQueue queue;
    LoopbackHttpServer server;
    Defaults defaults{home.root() / "defaults.json"};
    MemorySecretStore secrets;
    std::vector<std::string> openedPages;
    // What the browser callback answers; a refused page is still recorded in `openedPages`.
    bool browserAccepts = true;
    int activations = 0;
    double wall = 1'800'000'000;
};

} // namespace morvex::test
