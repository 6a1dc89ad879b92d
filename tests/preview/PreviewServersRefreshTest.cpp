#include "platform/AtomicFile.h"
#include "preview/PreviewServerAddress.h"
#include "preview/PreviewServers.h"
#include "tests/preview/PreviewServersFixture.h"
#include "tests/storybook/ProjectTestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <thread>

namespace morvex {
namespace {

using test::process;

using Identities = std::vector<PreviewProcessIdentity>;
// Must equal the default start text of process(), or no identity expected here would match a
// listed process.
const std::string kStarted = "Mon Dec 14 9:00:00 2026";

TEST(PreviewServersLiveProcessesTest, KeepsSurvivorsAndAdoptsEveryDescendant) {
    struct Case {
        std::string name;
        Identities recorded;
        std::vector<PreviewProcessInfo> snapshot;
        Identities live;
    };
    const std::vector<Case> cases{
        {"survivors keep their recorded order",
         {{20, kStarted}, {10, kStarted}},
         {process(10, 1), process(20, 1)},
         {{20, kStarted}, {10, kStarted}}},
        {"a grandchild listed before its parent is adopted in a later pass",
         {{10, kStarted}},
         {process(5, 30), process(10, 1), process(30, 10), process(40, 1)},
         {{10, kStarted}, {30, kStarted}, {5, kStarted}}},
        {"a child of an ended launcher keeps the record alive",
         {{10, kStarted}, {11, kStarted}},
         {process(11, 1), process(12, 11)},
         {{11, kStarted}, {12, kStarted}}},
        {"a pid that belongs to a later process has ended, and so has its tree",
         {{10, kStarted}},
         {process(10, 1, "other", "Mon Dec 14 9:00:01 2026"), process(11, 10)},
         {}},
        {"nothing recorded, nothing adopted", {}, {process(10, 0)}, {}},
    };
    for (const auto& [name, recorded, snapshot, live] : cases) {
        SCOPED_TRACE(name);
        // Order counts in this comparison: survivors come first as recorded, then adopted
        // processes as they are found. In the grandchild case the first pass finds 30 through 10,
        // and only then can 5 be found through 30, giving 10, 30, 5.
        EXPECT_EQ(PreviewServers::liveProcesses(recorded, snapshot), live);
    }
}

TEST(PreviewServerAddressTest, MatchesByOrigin) {
    struct Case {
        std::string first;
        std::string second;
        bool matches;
    };
    // Scheme and host ignore case, the loopback names are one host, and a missing port means 80 or
    // 443 by scheme. Path and query play no part. Text without an http or https scheme matches
    // nothing, not even itself.
    const std::vector<Case> cases{
        {"http://LOCALHOST:6006/iframe.html?id=a", "http://127.0.0.1:6006", true},
        {"https://localhost", "https://127.0.0.1:443/", true},
        {"http://[::1]:6006", "http://localhost:6006", true},
        {"HTTP://example.com", "http://example.com:80/path", true},
        {"http://127.0.0.1:6006", "http://127.0.0.1:6007", false},
        {"http://127.0.0.1", "https://127.0.0.1", false},
        {"127.0.0.1:6006", "127.0.0.1:6006", false},
        {"localhost:6006", "localhost:6006", false},
        {"ftp://127.0.0.1:6006", "ftp://127.0.0.1:6006", false},
        {"", "", false},
    };
    for (const auto& [first, second, matches] : cases) {
        SCOPED_TRACE(first + " / " + second);
        EXPECT_EQ(PreviewServerAddress::matches(first, second), matches);
        // Matching has to be symmetric, so each pair is also tried the other way round.
        EXPECT_EQ(PreviewServerAddress::matches(second, first), matches);
    }
}

class PreviewServersRefreshTest : public ::testing::Test, public test::PreviewServersFixture {
  protected:
    PreviewServersRefreshTest() {
        machine->setProcesses({process(1, 0, "init"), process(100, 1, "npm run storybook"),
                               process(101, 100, "node /srv/shop/node_modules/.bin/storybook dev")});
        registry = makeRegistry();
        auto registered = registry->registerServer({100, 7}, connection(), designRoot, folder / "server.log",
                                                   Uuid::random());
        // A constructor cannot use the ASSERT macros, so a failure is only noted here and the id
        // falls back to a default Uuid.
        EXPECT_TRUE(registered);
        id = registered.value_or(Uuid());
        // The read registering started is applied before any test changes the machine.
        refresh(*registry);
    }

    Identities recordedProcesses() const {
        // Taking the front record is enough because these tests register a single server; a
        // removed record reads as an empty list.
        return registry->containsRecord(id) ? registry->records().front().processes : Identities{};
    }

    // As a member of the derived class this is destroyed before the queue in the fixture base that
    // it was created with.
    std::shared_ptr<PreviewServers> registry;
    Uuid id;
};

TEST_F(PreviewServersRefreshTest, FollowsTheProcessTreeAndWritesOnlyChanges) {
    // A child started after registration is adopted and written down.
    machine->setProcesses({process(1, 0, "init"), process(100, 1, "npm run storybook"),
                           process(101, 100, "node storybook"), process(102, 101, "esbuild")});
    refresh(*registry);
    EXPECT_EQ(recordedProcesses(), (Identities{{100, kStarted}, {101, kStarted}, {102, kStarted}}));
    // The second registry knows only what the ledger holds, so equality shows that the adopted
    // child reached the disk.
    EXPECT_EQ(makeRegistry()->records(), registry->records());

    // An unchanged refresh leaves the file alone.
    std::filesystem::remove(ledger);
    refresh(*registry);
    // Any write would have made the file again, so its absence shows that there was none.
    EXPECT_FALSE(std::filesystem::exists(ledger));

    // The launcher exits, its children live on: the record stays.
    machine->setProcesses(
        {process(1, 0, "init"), process(101, 1, "node storybook"), process(102, 101, "esbuild")});
    refresh(*registry);
    // 101 now hangs under 1, but it was recorded itself when adopted, so it survives by its own
    // identity and not through its parent.
    EXPECT_EQ(recordedProcesses(), (Identities{{101, kStarted}, {102, kStarted}}));

    // Once they end too, the record goes and the ledger says so.
    machine->setProcesses({process(1, 0, "init")});
    refresh(*registry);
    EXPECT_FALSE(registry->containsRecord(id));
    EXPECT_EQ(ledgerText(), "{\"records\":[],\"paused\":[]}");
}

// A list without a single process counts as a failed read. Taken at its word it would end every
// record.
TEST_F(PreviewServersRefreshTest, AnEmptyProcessListChangesNothingButTheError) {
    machine->setProcesses({});
    refresh(*registry);

    EXPECT_EQ(registry->error(), "Could not inspect preview processes.");
    EXPECT_EQ(recordedProcesses(), (Identities{{100, kStarted}, {101, kStarted}}));

    machine->setProcesses({process(1, 0, "init"), process(100, 1, "npm run storybook")});
    refresh(*registry);
    // The next list with processes in it clears the error, even though 101 is missing from it.
    EXPECT_FALSE(registry->error());
}

TEST_F(PreviewServersRefreshTest, AFailedWriteIsRetriedByLaterRefreshes) {
    std::filesystem::remove_all(ledger.parent_path());
    ASSERT_TRUE(writeFileAtomically(ledger.parent_path(), "not a folder"));
    machine->setProcesses({process(1, 0, "init"), process(100, 1, "npm run storybook")});
    // The end of 101 is a change to write, but the ledger's folder is now a plain file. Memory
    // moves on to 100 alone while the write fails.
    refresh(*registry);
    EXPECT_TRUE(registry->error());
    EXPECT_EQ(recordedProcesses(), (Identities{{100, kStarted}}));

    // Nothing changed since, but the ledger still lags behind.
    std::filesystem::remove(ledger.parent_path());
    // The registry has to create the folder again itself, as the test only removes the file in its
    // place.
    refresh(*registry);
    EXPECT_FALSE(registry->error());
    EXPECT_EQ(makeRegistry()->records(), registry->records());
}

TEST_F(PreviewServersRefreshTest, ListsStorybookServersThatAreNotMorvexsOwn) {
    machine->setProcesses({
        process(1, 0, "init"),
        process(100, 1, "npm run storybook"),
        process(101, 100, "node /srv/shop/node_modules/.bin/storybook dev"),
        process(300, 1, "node /home/me/shop/node_modules/.bin/storybook dev -p 6006"),
        process(400, 1, "/usr/bin/storybook-server --port 10000"),
        process(500, 1, "python3 -m http.server 6007"),
        process(600, 1, "npx storybook dev -p 6008"),
    });
    machine->setListeners({
        {101, 6010}, // the registered server, through its adopted child
        {300, 6006},
        {300, 6006}, // the same port on IPv6 too
        {400, 10000},
        {500, 6007}, // not a Storybook
        {600, 6008}, // no project folder in its command
    });
    int changes = 0;
    auto subscription = registry->observe([&] { ++changes; });
    refresh(*registry);

    // Ownership goes by process, not address: 6006 is the registered server's address too, yet it
    // is listed because 300 holds the port. The order is that of text, so 10000 comes before 6006,
    // and the port listed twice appears once.
    EXPECT_EQ(registry->untrackedAddresses(),
              (std::vector<std::string>{"http://127.0.0.1:10000", "http://127.0.0.1:6006",
                                        "http://127.0.0.1:6008"}));
    // Only the command of 300 has a project folder in front of node_modules, which gives the name
    // shop.
    EXPECT_EQ(registry->untrackedProjects(),
              (std::map<std::string, std::string>{{"http://127.0.0.1:6006", "shop"}}));
    EXPECT_EQ(changes, 1);

    // Views are not told of a refresh that found the same.
    refresh(*registry);
    EXPECT_EQ(changes, 1);

    // Unlike an empty process list, an empty listener list is believed and clears both results.
    machine->setListeners({});
    refresh(*registry);
    EXPECT_TRUE(registry->untrackedAddresses().empty());
    EXPECT_TRUE(registry->untrackedProjects().empty());
}

TEST_F(PreviewServersRefreshTest, ABackgroundResultTakenBeforeAnOwnershipChangeIsDropped) {
    // The background snapshot sees the server gone...
    machine->setProcesses({process(1, 0, "init")});
    machine->closeGate();
    bool done = false;
    registry->refreshInBackground([&] { done = true; });
    machine->waitUntilHeld(1);
    // The held read already has its copy, so opening the gate before the table is changed cannot
    // show it the new processes.
    machine->openGate();

    // ...but a tab acquires it, running again, before that result is applied.
    machine->setProcesses({process(1, 0, "init"), process(100, 1, "npm run storybook")});
    EXPECT_TRUE(registry->acquire(connection(), designRoot, Uuid::random()));
    test::spinUntil([&] { return done; });
    // The acquisition's own read of the machine follows; a dropped server
    // could not come back from it.
    refresh(*registry);

    EXPECT_TRUE(registry->containsRecord(id));
    EXPECT_EQ(recordedProcesses(), (Identities{{100, kStarted}}));
}

TEST_F(PreviewServersRefreshTest, OfTwoOverlappingBackgroundRefreshesOnlyTheFirstApplies) {
    auto before = registry->ownershipRevision();
    int done = 0;
    registry->refreshInBackground([&] { ++done; });
    registry->refreshInBackground([&] { ++done; });
    test::spinUntil([&] { return done == 2; });

    // Both callers are answered but only one result is applied. The revision rises for it although
    // the processes are the same as before.
    EXPECT_EQ(registry->ownershipRevision(), before + 1);
}

TEST_F(PreviewServersRefreshTest, RefreshesAskedWhileOneWaitsItsTurnJoinIt) {
    machine->closeGate();
    int answered = 0;
    registry->refreshInBackground([&] { ++answered; });
    machine->waitUntilHeld(1);
    // The held read is already in this count, since it is counted before it waits.
    auto reads = machine->processReads();
    // Refresh pressed again and again while the first read is slow.
    for (int press = 0; press < 5; ++press)
        registry->refreshInBackground([&] { ++answered; });
    machine->openGate();
    test::spinUntil([&] { return answered == 6; });

    // The presses came after the first read took its copy, so they need a newer one, and one
    // serves them all.
    EXPECT_EQ(machine->processReads(), reads + 1) << "the five presses share one read";
}

TEST_F(PreviewServersRefreshTest, ARefreshFinishingAfterTheRegistryIsGoneDoesNothing) {
    machine->closeGate();
    bool done = false;
    registry->refreshInBackground([&] { done = true; });
    machine->waitUntilHeld(1);
    // The registry waits for the snapshot it started before it goes.
    std::thread opener([&] { machine->openGate(); });
    // Blocks until the held read returns, which is why the gate is opened from another thread.
    registry.reset();
    opener.join();
    // Runs whatever is still queued; without this an undelivered callback would go unnoticed and
    // the check below would prove nothing.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(done);
}

} // namespace
} // namespace morvex
