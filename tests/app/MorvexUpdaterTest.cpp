/*
 * Checks the update feed's rules and the updater that applies them. The first test covers version
 * order, acceptable addresses and accepted bodies with plain calls and no server. The others run
 * an updater against a loopback server and turn the main context until an answer arrives.
 * Scheduled checks keep quiet about failures, while a check the person asks for reports an outcome
 * each time.
 */
#include "app/MorvexUpdater.h"

#include "app/UpdateFeed.h"
#include "platform/GLibMainQueue.h"
#include "tests/support/LoopbackHttpServer.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <thread>

namespace morvex {
namespace {

using namespace std::chrono_literals;

TEST(UpdateFeed, VersionsFeedAddressesAndAnswers) {
    struct VersionCase {
        const char* candidate;
        const char* current;
        bool newer;
    };
    for (const auto& c : std::initializer_list<VersionCase>{{"0.2.0", "0.1.0", true},
                                                            {"0.10.0", "0.9.9", true},
                                                            {"1.4", "1.4.0", false},
                                                            {"1.4.0.1", "1.4", true},
                                                            {"0.1.0", "0.1.0", false},
                                                            {"0.0.9", "0.1.0", false},
                                                            {"v2", "0.1.0", false},
                                                            {"2..0", "0.1.0", false},
                                                            {"", "0.1.0", false}}) {
        SCOPED_TRACE(std::string(c.candidate) + " vs " + c.current);
        EXPECT_EQ(UpdateFeed::isNewer(c.candidate, c.current), c.newer);
    }

    EXPECT_TRUE(UpdateFeed::isAcceptableFeedURL("https://releases.example.com/feed.json"));
    EXPECT_TRUE(UpdateFeed::isAcceptableFeedURL("http://127.0.0.1:8080/feed.json"));
    EXPECT_TRUE(UpdateFeed::isAcceptableFeedURL("http://localhost/feed.json"));
    EXPECT_FALSE(UpdateFeed::isAcceptableFeedURL("http://releases.example.com/feed.json"))
        << "only a stand-in on this computer is asked without TLS";
    // The host has to match as a whole. A name that merely begins with the loopback address gets
    // no exemption from https.
    EXPECT_FALSE(UpdateFeed::isAcceptableFeedURL("http://127.0.0.1.example.com/feed.json"));
    EXPECT_FALSE(UpdateFeed::isAcceptableFeedURL("file:///etc/passwd"));
    EXPECT_FALSE(UpdateFeed::isAcceptableFeedURL(""));

    auto release = UpdateFeed::parse(R"({"version":"1.2.0","url":"https://example.com/r/1.2.0"})");
    ASSERT_TRUE(release);
    EXPECT_EQ(*release, (UpdateRelease{"1.2.0", "https://example.com/r/1.2.0"}));
    // The bodies fail for different reasons: not JSON, no url, a version without numbers, a plain
    // http link, a script link, and an array in place of an object. The script entry needs the j
    // delimiter because its text contains the characters that would end an ordinary raw string.
    const std::vector<std::string> refused = {
        "<html>",
        R"({"version":"1.2.0"})",
        R"({"version":"soon","url":"https://e.com"})",
        R"({"version":"1.2.0","url":"http://example.com/plain"})",
        R"j({"version":"1.2.0","url":"javascript:alert(1)"})j",
        "[]",
    };
    for (const auto& body : refused) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(UpdateFeed::parse(body));
    }
}

// The feed is a local stand-in; the running version is 0.1.0.
class MorvexUpdaterTest : public testing::Test {
  protected:
    // Without an argument the updater asks the loopback server. The short first delay makes the
    // scheduled check due almost at once, and the one hour interval keeps a second check out of
    // the test. The address is captured by value because the callback outlives this call.
    std::unique_ptr<MorvexUpdater> updater(std::string feed = {}) {
        if (feed.empty()) feed = server.baseURL() + "/feed.json";
        return std::make_unique<MorvexUpdater>(MorvexUpdater::Options{
            .queue = queue,
            .currentVersion = "0.1.0",
            .feedURL = [feed] { return feed; },
            .firstCheckDelay = 1ms,
            .checkInterval = 1h,
        });
    }
    // For 0.2.0 this gives a version of 0.2.0 and a url ending in /releases/0.2.0. The text is
    // inserted without escaping, so it must not contain quotes.
    static std::string feedBody(const std::string& version) {
        return R"({"version":")" + version + R"(","url":"https://example.com/releases/)" + version + "\"}";
    }
    void serve(const std::string& version) { server.route("/feed.json", {.body = feedBody(version)}); }
    // Counts from the start of the server's life, so callers compare it with an earlier reading.
    std::size_t feedRequests() const { return server.requests().size(); }

    // The queue and the server belong to the fixture and so outlive the updaters, which are local
    // to the test bodies.
    GLibMainQueue queue;
    test::LoopbackHttpServer server;
};

TEST_F(MorvexUpdaterTest, AScheduledCheckLeavesAReminderOnlyForALaterRelease) {
    struct Case {
        const char* name;
        test::LoopbackHttpServer::Reply feed;
        std::optional<std::string> reminder;
    };
    const std::vector<Case> cases = {
        {"a later release", {.body = feedBody("0.2.0")}, "0.2.0"},
        {"the same release", {.body = feedBody("0.1.0")}, std::nullopt},
        {"a broken feed", {.body = "{"}, std::nullopt},
        {"a failing feed", {.status = 500}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/feed.json", c.feed);
        // The cases share one server. In the second case the count already starts above zero, and
        // only a further request shows that this updater asked.
        auto before = feedRequests();
        // A new updater for each case, so a reminder from the first cannot show up in the next.
        auto checking = updater();
        int changes = 0;
        auto subscription = checking->observe([&] { ++changes; });
        checking->start();
        // The request shows that the check began, and the command being free again shows that it
        // ended. The second alone may hold before anything has started.
        ASSERT_TRUE(test::runMainContextUntil(
            [&] { return feedRequests() > before && checking->canCheckForUpdates(); }));
        EXPECT_EQ(checking->availableVersion(), c.reminder);
        EXPECT_FALSE(checking->reminderDismissed());
    }
}

TEST_F(MorvexUpdaterTest, NotNowHidesTheCardAndTheEndOfASessionClearsTheReminder) {
    serve("0.3.1");
    auto checking = updater();
    checking->start();
    ASSERT_TRUE(test::runMainContextUntil([&] { return checking->availableVersion().has_value(); }));
    checking->dismissReminder();
    EXPECT_TRUE(checking->reminderDismissed());
    // Dismissing sets only the flag and leaves the version in place. Ending the session below
    // clears both.
    EXPECT_EQ(checking->availableVersion(), "0.3.1") << "the strip's button stays";
    checking->finishSession();
    EXPECT_FALSE(checking->availableVersion());
    EXPECT_FALSE(checking->reminderDismissed());
}

TEST_F(MorvexUpdaterTest, ACheckThePersonAsksForAnswersEveryOutcome) {
    bool holdsTheCommand = false;
    auto ask = [&](MorvexUpdater& checking) {
        std::optional<UpdateCheckOutcome> outcome;
        checking.checkForUpdates([&](UpdateCheckOutcome answer) { outcome = std::move(answer); });
        // Read before the main context turns again, while the check is still under way.
        holdsTheCommand = !checking.canCheckForUpdates();
        // EXPECT is used because ASSERT cannot appear in a function that returns a value. If no
        // answer comes, a default outcome is returned.
        EXPECT_TRUE(test::runMainContextUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(UpdateCheckOutcome{});
    };
    serve("1.0.0");
    auto checking = updater();
    auto available = ask(*checking);
    EXPECT_TRUE(holdsTheCommand) << "a running check holds the menu command";
    EXPECT_EQ(available.kind, UpdateCheckOutcome::Kind::available);
    ASSERT_TRUE(available.release);
    EXPECT_EQ(available.release->url, "https://example.com/releases/1.0.0");
    EXPECT_TRUE(checking->canCheckForUpdates());

    // The same updater is asked again with the feed now naming the running version, which shows
    // that a finished check does not block the next.
    serve("0.1.0");
    EXPECT_EQ(ask(*checking).kind, UpdateCheckOutcome::Kind::upToDate);

    // Nothing listens at the stand-in's address once it is gone.
    auto gone = updater("http://127.0.0.1:9/feed.json");
    // An unreachable feed has to produce a failure with a message, unlike the scheduled check,
    // which just leaves no reminder.
    auto failed = ask(*gone);
    EXPECT_EQ(failed.kind, UpdateCheckOutcome::Kind::failed);
    EXPECT_NE(failed.message.find("could not be reached"), std::string::npos) << failed.message;

    auto plain = updater("http://releases.example.com/feed.json");
    auto refused = ask(*plain);
    EXPECT_EQ(refused.kind, UpdateCheckOutcome::Kind::failed);
    // The message names the address rule, which sets this refusal apart from a connection failure.
    EXPECT_NE(refused.message.find("not an https address"), std::string::npos);
}

TEST_F(MorvexUpdaterTest, AnUnacceptableFeedIsNeverAskedOnItsOwn) {
    auto checking = updater("http://releases.example.com/feed.json");
    int changes = 0;
    auto subscription = checking->observe([&] { ++changes; });
    checking->start();
    auto until = std::chrono::steady_clock::now() + 200ms;
    // Nothing is expected to happen, so there is no condition to wait for and the loop turns for a
    // fixed 200 ms, far beyond the 1 ms first delay. The iteration does not block, so the time
    // limit is tested on each turn.
    while (std::chrono::steady_clock::now() < until) {
        g_main_context_iteration(nullptr, false);
        std::this_thread::sleep_for(5ms);
    }
    // Not even a change notice may go out, so observers see no sign of a check.
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(checking->availableVersion());
}

} // namespace
} // namespace morvex
