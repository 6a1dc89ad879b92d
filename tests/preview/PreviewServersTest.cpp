/*
 * Checks who owns a preview server and when it is stopped: registering a launcher, sharing it
 * between tabs, releasing, pausing and saving all this in the ledger. Users are counted at once on
 * the calling thread, while adopting descendants and sending signals wait for a process read on a
 * worker, so tests refresh or spin before looking at those. A further makeRegistry over the same
 * ledger plays the next run of the program, which knows only what was written.
 */
#include "preview/PreviewServers.h"

#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"
#include "storybook/WorkspaceError.h"
#include "tests/preview/PreviewServersFixture.h"
#include "tests/storybook/ProjectTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace morvex {
namespace {

using test::process;

class PreviewServersTest : public ::testing::Test, public test::PreviewServersFixture {
  protected:
    // 200 is a child of 1 like the launcher, so it shows that adoption follows parent links from
    // the launcher and takes in nothing beside it.
    PreviewServersTest() {
        // The launcher 100 runs the server 101 through a package manager.
        machine->setProcesses({process(1, 0, "init"), process(100, 1, "npm run storybook"),
                               process(101, 100, "node /srv/shop/node_modules/.bin/storybook dev"),
                               process(200, 1, "unrelated")});
    }

    // Registers the launcher 100 and waits until its descendants are adopted.
    Uuid registerLauncher(PreviewServers& registry, const Uuid& user) {
        auto id = registry.registerServer({100, 7}, connection(), designRoot, folder / "server.log", user);
        // This function returns a value, so it cannot use ASSERT; a failed registration is noted
        // and yields a default Uuid.
        EXPECT_TRUE(id) << (id ? "" : id.error().message);
        refresh(registry);
        return id.value_or(Uuid());
    }

    Uuid firstTab = Uuid::random();
    Uuid secondTab = Uuid::random();
};

TEST_F(PreviewServersTest, RegisteringRecordsTheLauncherWithItsDescendantsInTheLedger) {
    auto registry = makeRegistry();
    auto id = registerLauncher(*registry, firstTab);

    ASSERT_EQ(registry->records().size(), 1u);
    const auto& record = registry->records().front();
    EXPECT_EQ(record.id, id);
    EXPECT_EQ(record.project, "shop");
    // The connection's project folder and its "apps/web/" are joined, and the trailing slash is
    // dropped.
    EXPECT_EQ(record.projectPath, (folder / "shop/apps/web").string());
    EXPECT_EQ(record.designPath, designRoot.string());
    EXPECT_EQ(record.address, "http://127.0.0.1:6006");
    // The launcher stays in front and adopted processes follow. Stopping walks this list from the
    // back.
    EXPECT_EQ(record.processes, (std::vector<PreviewProcessIdentity>{{100, "Mon Dec 14 9:00:00 2026"},
                                                                     {101, "Mon Dec 14 9:00:00 2026"}}));
    EXPECT_FALSE(record.keepRunning);
    EXPECT_EQ(registry->usage(id), "1 connected canvas");

    // The ledger is compact and read back whole by the next run, without users.
    auto text = ledgerText();
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("\"id\":\"" + id.toString() + "\""), std::string::npos);
    auto restarted = makeRegistry();
    EXPECT_EQ(restarted->records(), registry->records());
    // Connected tabs are held in memory only, so the record survives a restart while its users do
    // not.
    EXPECT_EQ(restarted->usage(id), "No connected canvas");
}

TEST_F(PreviewServersTest, RegisteringAcquiringAndStoppingAnswerAtOnceWhileTheProcessListIsReadOnAWorker) {
    auto registry = makeRegistry();
    // A process list read from now on waits at the gate: were it read on the
    // main thread, registering would not return.
    machine->closeGate();
    auto id = registry->registerServer({100, 7}, connection(), designRoot, folder / "server.log", firstTab);
    ASSERT_TRUE(id) << id.error().message;
    const PreviewProcessIdentity launcher{100, "Mon Dec 14 9:00:00 2026"};
    // Until the held read comes back, the record has only the launcher, which is looked up by pid
    // without passing the gate.
    EXPECT_EQ(registry->records().front().processes, std::vector<PreviewProcessIdentity>{launcher});
    EXPECT_TRUE(registry->isRunning(*id));
    machine->waitUntilHeld(1);
    machine->openGate();
    // The descendants arrive through the main queue.
    test::spinUntil([&] { return registry->records().front().processes.size() == 2; });
    // The adopted child has to be in the ledger by the time the record shows it, or a restart at
    // this moment would lose it.
    EXPECT_NE(ledgerText().find("\"pid\":101"), std::string::npos);

    // A tab taking the server over answers from the recorded processes alone.
    machine->closeGate();
    EXPECT_TRUE(registry->acquire(connection(), designRoot, firstTab));
    machine->openGate();

    machine->closeGate();
    bool stopped = false;
    registry->stop(*id, false, [&] { stopped = true; });
    // The users are let go as soon as stop is called, before the read and before any signal.
    EXPECT_EQ(registry->usage(*id), "No connected canvas");
    machine->waitUntilHeld(1);
    EXPECT_TRUE(machine->terminated().empty()) << "signals follow the read";
    machine->openGate();
    test::spinUntil([&] { return stopped; });
    EXPECT_EQ(machine->terminated(), (std::vector<std::int32_t>{101, 100}));
    EXPECT_FALSE(registry->containsRecord(*id));
    EXPECT_FALSE(machine->readOn(std::this_thread::get_id()));
}

TEST_F(PreviewServersTest, ALauncherThatIsGoneIsNotRecorded) {
    auto registry = makeRegistry();
    auto id = registry->registerServer({555, 7}, connection(), designRoot, folder / "server.log", firstTab);

    // 555 is not in the table, so no start text can be found for it, and without one a later
    // process with the same pid could not be told apart.
    ASSERT_FALSE(id);
    EXPECT_EQ(WorkspaceError::caseOf(id.error()), WorkspaceErrorCase::commandFailed);
    EXPECT_EQ(id.error().message, "Storybook failed to start (Track Storybook).\n"
                                  "The launcher exited before its ownership could be recorded.");
    EXPECT_TRUE(registry->records().empty());
    // A refused registration writes nothing, not even an empty ledger.
    EXPECT_FALSE(std::filesystem::exists(ledger));
}

TEST_F(PreviewServersTest, ALedgerThatCannotBeWrittenLeavesNoRecord) {
    // A file where the ledger's folder should be.
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(writeFileAtomically(ledger.parent_path(), "not a folder"));
    auto registry = makeRegistry();
    auto id = registry->registerServer({100, 7}, connection(), designRoot, folder / "server.log", firstTab);

    // Registering depends on the write: when it fails the record is taken back, whereas a refresh
    // keeps its result in memory and writes it later.
    EXPECT_FALSE(id);
    EXPECT_TRUE(registry->records().empty());
}

TEST_F(PreviewServersTest, ALedgerMissingAnyKeyIsNotLoadedAndLeftAlone) {
    const nlohmann::json process = {{"pid", 100}, {"started", "Mon Dec 14 9:00:00 2026"}};
    const nlohmann::json record = {{"id", Uuid::random().toString()},
                                   {"project", "shop"},
                                   {"projectPath", "/srv/shop"},
                                   {"designPath", "/srv/shop/.morvex/design-pages"},
                                   {"address", "http://127.0.0.1:6006"},
                                   {"logPath", "/tmp/server.log"},
                                   {"processes", {process}},
                                   {"keepRunning", false}};
    // Braces around a single value make a JSON array of one, while lists of key and value pairs
    // make objects.
    const nlohmann::json whole = {{"records", {record}}, {"paused", {"http://127.0.0.1:6007"}}};
    std::filesystem::create_directories(ledger.parent_path());

    // The whole ledger has to load first; otherwise the broken ones below could be refused for
    // some other reason and still pass.
    ASSERT_TRUE(writeFileAtomically(ledger, *writeJson(whole)));
    EXPECT_EQ(makeRegistry()->records().size(), 1u);
    EXPECT_EQ(makeRegistry()->paused(), std::set<std::string>{"http://127.0.0.1:6007"});

    struct Case {
        std::string name;
        nlohmann::json ledger;
    };
    // Fifteen cases: two top-level keys, eight record keys and two process keys taken out one at a
    // time, then a wrong type, a pid out of range and text that is cut off. Each starts from a new
    // copy of the whole ledger, so it has one fault only.
    std::vector<Case> cases;
    for (const auto& key : {"records", "paused"}) {
        auto broken = whole;
        broken.erase(key);
        cases.push_back({key, broken});
    }
    for (const auto& [key, value] : record.items()) {
        auto broken = whole;
        broken["records"][0].erase(key);
        cases.push_back({"record " + key, broken});
    }
    for (const auto& key : {"pid", "started"}) {
        auto broken = whole;
        broken["records"][0]["processes"][0].erase(key);
        cases.push_back({std::string("process ") + key, broken});
    }
    auto wrongType = whole;
    wrongType["records"][0]["keepRunning"] = "no";
    cases.push_back({"keepRunning as text", wrongType});
    auto hugePid = whole;
    // 1099511627776 is far above the 32-bit limit of 2147483647, and cut down to 32 bits it would
    // turn into 0, so it must be refused and not narrowed.
    hugePid["records"][0]["processes"][0]["pid"] = 1LL << 40;
    cases.push_back({"pid beyond 32 bits", hugePid});
    // Null is only a marker: the loop below writes an unfinished piece of JSON for it.
    cases.push_back({"not JSON", nullptr});

    for (const auto& [name, broken] : cases) {
        SCOPED_TRACE(name);
        auto bytes = broken.is_null() ? std::string("{\"records\": [") : *writeJson(broken);
        ASSERT_TRUE(writeFileAtomically(ledger, bytes));
        auto registry = makeRegistry();
        EXPECT_TRUE(registry->records().empty());
        // One bad field in a record discards the paused addresses as well, so a ledger loads whole
        // or not at all.
        EXPECT_TRUE(registry->paused().empty());
        // Loading must not save, or the unreadable file would be replaced by an empty ledger.
        EXPECT_EQ(ledgerText(), bytes);
    }
}

TEST_F(PreviewServersTest, TabsShareAServerThatStopsWhenTheLastOneLetsGo) {
    auto registry = makeRegistry();
    auto id = registerLauncher(*registry, firstTab);
    auto shared = registry->acquire(connection(), designRoot, secondTab);

    ASSERT_TRUE(shared);
    // Acquiring joins the existing record and adds a user to it; no second record is made.
    EXPECT_EQ(shared->id, id);
    ASSERT_EQ(shared->processes.size(), 2u);
    EXPECT_EQ(shared->processes.front().pid, 100);
    EXPECT_EQ(registry->usage(id), "2 connected canvases");

    registry->release(id, firstTab, false);
    EXPECT_EQ(registry->usage(id), "1 connected canvas");
    EXPECT_TRUE(machine->terminated().empty());
    EXPECT_TRUE(registry->isRunning(id));

    registry->release(id, secondTab, false);
    // The last release only begins the stop. Reads run in turn, so when this refresh is done the
    // stop's read and its signals are done too.
    refresh(*registry);
    // Descendants first, the launcher last.
    EXPECT_EQ(machine->terminated(), (std::vector<std::int32_t>{101, 100}));
    EXPECT_FALSE(registry->containsRecord(id));
    EXPECT_EQ(ledgerText(), "{\"records\":[],\"paused\":[]}");
}

TEST_F(PreviewServersTest, KeepRunningHoldsAServerOnlyAgainstImplicitReleases) {
    struct Case {
        bool keepRunning;
        bool explicitly;
        bool stops;
    };
    // The server stops unless it is kept running and the release is implicit, so of the four
    // combinations only the second leaves it up.
    for (auto [keepRunning, explicitly, stops] : {Case{false, false, true}, Case{true, false, false},
                                                  Case{true, true, true}, Case{false, true, true}}) {
        SCOPED_TRACE(testing::Message() << "keepRunning " << keepRunning << ", explicitly " << explicitly);
        machine->setProcesses({process(1, 0, "init"), process(100, 1, "npm run storybook")});
        // The kept server of one round stays in the ledger and a stopped one is gone from the
        // table, so both are set afresh for each round.
        std::filesystem::remove(ledger);
        auto registry = makeRegistry();
        auto id = registerLauncher(*registry, firstTab);
        registry->setKeepRunning(keepRunning, id);
        EXPECT_EQ(makeRegistry()->records().front().keepRunning, keepRunning);

        registry->release(id, firstTab, explicitly);
        refresh(*registry);
        EXPECT_EQ(registry->isRunning(id), !stops);
        EXPECT_EQ(registry->containsRecord(id), !stops);
    }
}

TEST_F(PreviewServersTest, AServerFromAnEarlierRunHasNoUsersAndGoesWithAnyRelease) {
    // The first registry lives only for this statement. Its end leaves the server running and the
    // record in the ledger.
    auto id = registerLauncher(*makeRegistry(), firstTab);
    auto restarted = makeRegistry();

    EXPECT_EQ(restarted->usage(id), "No connected canvas");
    // The second tab never was a user, but after the call nobody is left using the server, and
    // that is what decides.
    restarted->release(id, secondTab, false);
    refresh(*restarted);
    EXPECT_EQ(machine->terminated(), (std::vector<std::int32_t>{101, 100}));
}

TEST_F(PreviewServersTest, AcquireMatchesTheAddressAsWrittenAndTheDesignRoot) {
    auto registry = makeRegistry();
    registerLauncher(*registry, firstTab);

    EXPECT_FALSE(registry->acquire(connection("http://localhost:6006"), designRoot, secondTab));
    EXPECT_FALSE(registry->acquire(connection(), folder / "other-design", secondTab));
    // The design root is compared as a normalized path, so "pages/.." leads back to the same
    // folder.
    EXPECT_TRUE(registry->acquire(connection(), designRoot / "pages/..", secondTab));
}

TEST_F(PreviewServersTest, AReusedPidIsNeitherRunningNorSignalled) {
    auto registry = makeRegistry();
    auto id = registerLauncher(*registry, firstTab);
    // Both processes ended; their pids now belong to programs started later.
    machine->setProcesses({process(1, 0, "init"), process(100, 1, "editor", "Mon Dec 14 10:30:00 2026"),
                           process(101, 1, "shell", "Mon Dec 14 10:31:00 2026")});

    // No refresh has run since the table changed, so the answer comes from checking the start
    // texts now and not from the stored record.
    EXPECT_FALSE(registry->isRunning(id));
    EXPECT_FALSE(registry->record(id)->processes.size());
    // With no process left to signal, the stop still removes the record.
    stop(*registry, id, false);
    EXPECT_TRUE(machine->terminated().empty());
    EXPECT_FALSE(registry->containsRecord(id));
}

TEST_F(PreviewServersTest, StopSignalsOnlyProcessesStillMatchingWhenTheirTurnComes) {
    auto registry = makeRegistry();
    auto id = registerLauncher(*registry, firstTab);
    // Both processes stay listed after their signals, so the record cannot go with the stop, and
    // each pid is still signalled just once.
    machine->lingerOnSignal = true;
    stop(*registry, id, false);

    EXPECT_EQ(machine->terminated(), (std::vector<std::int32_t>{101, 100}));
    // Still shutting down: listed until a refresh finds it gone.
    EXPECT_TRUE(registry->containsRecord(id));
    EXPECT_EQ(registry->usage(id), "No connected canvas");
    machine->setProcesses({process(1, 0, "init")});
    refresh(*registry);
    EXPECT_FALSE(registry->containsRecord(id));
}

TEST_F(PreviewServersTest, PausingKeepsTheAddressAcrossRestartsUntilResumed) {
    auto registry = makeRegistry();
    auto id = registerLauncher(*registry, firstTab);
    stop(*registry, id, true);

    EXPECT_EQ(machine->terminated(), (std::vector<std::int32_t>{101, 100}));
    // The pause is kept by address, apart from the record, so it outlives the server it was set
    // on.
    EXPECT_EQ(makeRegistry()->paused(), std::set<std::string>{"http://127.0.0.1:6006"});

    // Resuming in one run has to write the ledger, since the next line asks a new registry that
    // reads it from disk.
    makeRegistry()->resume("http://127.0.0.1:6006");
    EXPECT_TRUE(makeRegistry()->paused().empty());
    EXPECT_EQ(ledgerText(), "{\"records\":[],\"paused\":[]}");
}

TEST_F(PreviewServersTest, APauseThatCannotBeWrittenLeavesTheServerRunning) {
    auto registry = makeRegistry();
    auto id = registerLauncher(*registry, firstTab);
    std::filesystem::remove_all(ledger.parent_path());
    ASSERT_TRUE(writeFileAtomically(ledger.parent_path(), "not a folder"));

    // The pause is written before anything is signalled, so a failed write ends the stop early.
    // The callback still runs, which lets this call return.
    stop(*registry, id, true);
    EXPECT_TRUE(machine->terminated().empty());
    EXPECT_TRUE(registry->isRunning(id));
    EXPECT_TRUE(registry->error());

    registry->setKeepRunning(true, id);
    // A setting that could not be saved is taken back, so the record does not promise what a
    // restart would forget.
    EXPECT_FALSE(registry->records().front().keepRunning);
}

} // namespace
} // namespace morvex
