/*
 * Checks how a WorkspaceHub reads, keeps and drops a workspace's token when the keyring is slow,
 * silent, failing or empty, and how large a reply it takes. The gated tests use a store whose
 * reads wait while its gate is closed, so a test can look at the hub in the middle of a read; the
 * others use the fixture's in-memory store. Requests go to a loopback server, and their outcomes
 * land in optionals that the tests watch while running the main loop.
 */
#include "platform/GLibMainQueue.h"
#include "tests/support/GatedSecretStore.h"
#include "tests/support/PolledMainContext.h"
#include "tests/workspace/client/WorkspaceHubFixture.h"
#include "tests/workspace/client/WorkspaceStandIn.h"

namespace morvex::test {
namespace {

using Reply = WorkspaceStandIn::Reply;

class WorkspaceHubKeyringTest : public WorkspaceHubFixture {
  protected:
    WorkspaceHubKeyringTest() {
        // An empty JSON array is a successful reply, so tests concerned only with the token need
        // no handler of their own.
        server.setHandler([](const auto&) { return Reply{200, "[]"}; });
    }

    // Uses gated instead of the fixture's secrets, so giveToken and storedToken do not reach this
    // hub's store; tokens are seeded with gated.put.
    std::unique_ptr<WorkspaceHub> gatedHub(std::chrono::milliseconds answerLimit = std::chrono::seconds(12)) {
        return std::make_unique<WorkspaceHub>(queue, defaults, gated, nullptr,
                                              WorkspaceHub::Options{.keyringAnswerLimit = answerLimit});
    }
    // Only starts the request. The completion fills outcome later by reference, so the caller has
    // to keep it alive and run the main loop.
    void listDocuments(WorkspaceHub& hub, std::optional<Result<nlohmann::json>>& outcome) {
        hub.requestJson(server.origin(), "documents", "GET", std::nullopt, true, {},
                        [&outcome](Result<nlohmann::json> reply) { outcome = std::move(reply); });
    }

    // A blocked read produces no outcome to wait for, so the store's count of waiting readers is
    // what shows that the hub has got that far.
    bool untilWaitingAtTheGate() {
        return runMainContextPollingUntil([&] { return gated.waiting() == 1; });
    }

    GatedSecretStore gated;
    WorkspaceStandIn server;
};

// Two requests start before the token is known. Both wait for one read and then carry its token,
// and a third finds the token in memory, so the read count stays at 1.
TEST_F(WorkspaceHubKeyringTest, TheTokenIsReadOnceOffTheMainThread) {
    gated.put(std::string(WorkspaceHub::kService), server.origin(), "slow-token");
    gated.close();
    auto hub = gatedHub();

    std::optional<Result<nlohmann::json>> first, second;
    listDocuments(*hub, first);
    listDocuments(*hub, second);
    ASSERT_TRUE(untilWaitingAtTheGate());
    // The keyring is stuck, yet the main loop goes on.
    bool ran = false;
    queue.post([&] { ran = true; });
    ASSERT_TRUE(runMainContextUntil([&] { return ran; }));
    // Neither request has failed or gone out without its token; both are held until the read ends.
    EXPECT_FALSE(first || second);
    EXPECT_TRUE(server.requests().empty());

    gated.open();
    ASSERT_TRUE(runMainContextUntil([&] { return first && second; }));
    // Both optionals are full by now, so these dereferences test the results inside them.
    ASSERT_TRUE(*first && *second);
    ASSERT_EQ(server.requests().size(), 2u);
    for (const auto& request : server.requests())
        EXPECT_EQ(request.header("Authorization"), "Bearer slow-token");

    std::optional<Result<nlohmann::json>> third;
    listDocuments(*hub, third);
    ASSERT_TRUE(runMainContextUntil([&] { return third.has_value(); }));
    EXPECT_TRUE(*third);
    EXPECT_EQ(gated.reads(), 1) << "read once, then kept for the session";
}

// Three causes stay apart. No answer in time and a failing store share the code kWorkspaceKeyring
// but differ in text, while a working store without the item gives kWorkspaceNoToken and the
// advice to join again.
TEST_F(WorkspaceHubKeyringTest, AKeyringThatCannotBeReadSaysSoAndIsAskedAgain) {
    const std::string rejoin = "Join this workspace again in Settings → Workspaces to reconnect.";
    const std::string silent = "The keyring didn’t answer, so Morvex couldn’t read your workspace access. "
                               "Unlock the keyring, then try again. Your changes are kept on this computer.";
    const std::string unavailable = "Morvex couldn’t read your workspace access because the keyring isn’t "
                                    "available. Your changes are kept on this computer.";

    // Does not answer: its own message after the limit, never "join again".
    {
        gated.close();
        // The gate stays closed, so only the limit can end this request; 200 ms in place of the
        // default 12 seconds keeps the wait short.
        auto hub = gatedHub(std::chrono::milliseconds(200));
        std::optional<Result<nlohmann::json>> outcome;
        listDocuments(*hub, outcome);
        ASSERT_TRUE(runMainContextUntil([&] { return outcome.has_value(); }));
        ASSERT_FALSE(*outcome);
        EXPECT_EQ(outcome->error().code, kWorkspaceKeyring);
        EXPECT_EQ(outcome->error().message, silent);
        EXPECT_TRUE(server.requests().empty());

        // Once it answers, the next request reads again and goes through.
        gated.put(std::string(WorkspaceHub::kService), server.origin(), "late-token");
        gated.open();
        std::optional<Result<nlohmann::json>> retry;
        listDocuments(*hub, retry);
        ASSERT_TRUE(runMainContextUntil([&] { return retry.has_value(); }));
        EXPECT_TRUE(*retry) << retry->error().message;
        // The read that timed out counts as one and the retry's as the second, so the failure was
        // not kept as an answer.
        EXPECT_EQ(gated.reads(), 2);
    }

    // Not there at all, and there but without this workspace's item.
    for (bool failing : {true, false}) {
        SCOPED_TRACE(failing);
        // Nothing has been put into secrets, so with failing off the lookup works but finds no
        // item.
        secrets.failing = failing;
        auto hub = makeHub();
        std::optional<Result<nlohmann::json>> outcome;
        listDocuments(*hub, outcome);
        ASSERT_TRUE(runMainContextUntil([&] { return outcome.has_value(); }));
        ASSERT_FALSE(*outcome);
        EXPECT_EQ(outcome->error().message, failing ? unavailable : rejoin);
        EXPECT_EQ(outcome->error().code, failing ? kWorkspaceKeyring : kWorkspaceNoToken);
    }
}

TEST_F(WorkspaceHubKeyringTest, JoiningKeepsTheNewTokenAndForgettingDropsIt) {
    const std::string origin = server.origin();
    server.setHandler([](const WorkspaceStandIn::Request& request) {
        // The two raw strings join into one JSON text, with the break falling inside the member's
        // id.
        if (request.path == "/join")
            return Reply{200, R"({"token":"joined-token","name":"Team","member":{"id":"6F9619FF-8B86-D011-)"
                              R"(B42D-00C04FC964FF","name":"Ada","role":"member"}})"};
        return Reply{200, "[]"};
    });
    auto hub = gatedHub();
    ASSERT_TRUE(await<void>([&](auto done) {
        hub->connect("morvex-workspace://join?server=" + origin + "&invite=i", "Ada", std::move(done));
    }));
    EXPECT_EQ(await<std::string>([&](auto done) { hub->token(origin, std::move(done)); }), "joined-token");
    // Taken as a baseline, so the test does not depend on how many reads joining and the first
    // token call need.
    int readsAfterJoin = gated.reads();

    // There is no completion to wait for, so the token call that follows at once already has to
    // see the token gone.
    hub->forget(profileOf(origin));
    auto after = await<std::string>([&](auto done) { hub->token(origin, std::move(done)); });
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().code, kWorkspaceNoToken);
    EXPECT_EQ(gated.reads(), readsAfterJoin + 1) << "forgetting drops the copy in memory";
}

// The limit is inclusive: a body of exactly documentBytes decodes, and one more byte turns a 200
// reply into kWorkspaceTooLarge.
TEST_F(WorkspaceHubKeyringTest, RepliesAreTakenUpToTheDocumentLimit) {
    giveToken(server.origin());
    auto hub = makeHub();
    // A JSON text of exactly the limit, then one byte more.
    for (auto size : {WorkspaceLimits::documentBytes, WorkspaceLimits::documentBytes + 1}) {
        SCOPED_TRACE(size);
        // Two quotes and size - 2 letters make a body of exactly size bytes. The limit therefore
        // applies to the raw body, while the decoded string is two characters shorter.
        std::string body = "\"" + std::string(size - 2, 'd') + "\"";
        server.setHandler([&](const auto&) { return Reply{200, body}; });
        std::optional<Result<nlohmann::json>> outcome;
        listDocuments(*hub, outcome);
        ASSERT_TRUE(runMainContextUntil([&] { return outcome.has_value(); }));
        if (size == WorkspaceLimits::documentBytes) {
            ASSERT_TRUE(*outcome) << outcome->error().message;
            EXPECT_EQ((*outcome)->get<std::string>().size(), size - 2);
            continue;
        }
        ASSERT_FALSE(*outcome);
        EXPECT_EQ(outcome->error().code, kWorkspaceTooLarge);
        EXPECT_EQ(outcome->error().message,
                  "Your workspace sent more than 10 MB in one answer, more than Morvex accepts. Nothing was "
                  "changed here, and your changes are kept on this computer.");
    }
}

} // namespace
} // namespace morvex::test
