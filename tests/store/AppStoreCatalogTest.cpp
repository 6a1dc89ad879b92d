/*
 * Checks how the store loads the Storybook catalog: where it takes the address from, what it
 * publishes when a run succeeds, fails or is overtaken, and how the cache and the search index
 * follow. Real fetches go to loopback servers, and their results reach the store through the
 * queue, so a test has to pump both before it looks at the outcome. The fixture subscribes to the
 * store and records each catalog and health it publishes, which lets tests check the states passed
 * through as well as the last one. Runs are told apart by story ids, since each index holds
 * different ones.
 */
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/HttpClient.h"
#include "store/CatalogSource.h"
#include "storybook/PreviewServerRegistry.h"
#include "storybook/StorySearchIndex.h"
#include "storybook/WorkspaceError.h"
#include "tests/store/StoreFixture.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/storybook/StoryIndexFixtures.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/QueuePump.h"

#include <functional>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;
using Phase = AppStore::CatalogLoadPhase;
using Recovery = AppStore::CatalogRecoveryAction;

const std::string kSeedIndex = indexJson({{"seed--one", "Seed", "One"}});
const std::string kServedIndex =
    indexJson({{"button--primary", "Forms/Button", "Primary"}, {"card--basic", "Layout/Card", "Basic"}});
const std::string kOtherIndex = indexJson({{"other--story", "Other", "Story"}});

// A tab whose project service fetches from loopback stand-ins of Storybook.
class AppStoreCatalogTest : public StoreTest {
  protected:
    AppStoreCatalogTest() {
        // The store made by the base fixture goes first, because a new one has to be built on the
        // project service created here. That service shares the registry with the test, so
        // changing pausedAddresses later affects what it does.
        store.reset();
        workspaceService = WorkspaceService::create({.queue = queue, .registry = registry});
        store = makeStore();
        project = makeTempFolder("project");
        makeStorybookHost(project);
        server.route("/index.json", {.body = kServedIndex});
        otherServer.route("/index.json", {.body = kOtherIndex});
        // Subscribing after makeStore() ties the recording to the new store and not to the one
        // dropped above.
        subscription = store->observe([this](AppStore::Published property) {
            if (property == AppStore::Published::catalog) shownCatalogs.push_back(idsOf(store->catalog()));
            if (property == AppStore::Published::previewHealth) healths.push_back(store->previewHealth());
        });
    }

    // The default is a connection without a start command, rooted at the temporary project and
    // with its Storybook in the root folder. Tests change single fields of the result to break one
    // thing at a time.
    WorkspaceConnection connection(std::string address, std::vector<std::string> startCommand = {}) const {
        return WorkspaceConnection{"project", project.string(),   std::nullopt,
                                   ".",       std::move(address), std::move(startCommand)};
    }
    // The port is held by RefusingLoopbackPort, so a fetch from this address fails without waiting
    // for a server.
    std::string refusedAddress() const { return "http://127.0.0.1:" + std::to_string(refusing.port()); }
    // Puts an address into the document through a story item instead of a workspace connection.
    // The store then has to infer the server from the canvas.
    void addStoryAt(const std::string& address) {
        ASSERT_TRUE(model.add(CanvasNode::make("Story", 0, 0, 100, 100,
                                               StoryArtboardContent{address, "button--primary", {}, {}, {}}),
                              false));
    }

    // Serves the store's queue and the loopback servers until `done` holds.
    bool settle(const std::function<bool()>& done) {
        // The queue runs before each check, so done() sees the work delivered in the same turn.
        // Waiting without it would never see a result that arrives through the queue.
        return runMainContextUntil([&] {
            queue.runPending();
            return done();
        });
    }
    // One bootstrap, from start to end; `meanwhile` runs while its fetch is under way.
    void runBootstrap(const std::function<void()>& meanwhile = {}) {
        bool ended = false;
        store->ensureStorybookReadyAndWait(false, true, [&] { ended = true; });
        if (meanwhile) meanwhile();
        // Both conditions are needed. When a newer run overtakes this one, its callback can fire
        // while the newer run is still loading.
        ASSERT_TRUE(settle([&] { return ended && store->catalogLoadPhase() == Phase::idle; }));
    }
    // The state a run leaves, with the catalog that was shown before it.
    void seedCatalog() {
        // Applying the seed publishes changes of its own, so the records are cleared afterwards
        // and hold only what the next run publishes.
        store->applyCatalog(kSeedIndex);
        shownCatalogs.clear();
        healths.clear();
    }

    // Member initializers run before the constructor body, so the registry exists by the time the
    // project service takes it.
    std::shared_ptr<PausingRegistry> registry = std::make_shared<PausingRegistry>();
    fs::path project;
    LoopbackHttpServer server;
    LoopbackHttpServer otherServer;
    RefusingLoopbackPort refusing;
    std::vector<std::string> shownCatalogs;
    std::vector<PreviewHealth> healths;
    // Declared last and so destroyed first, before the vectors that its callback writes to.
    AppStore::Subscription subscription;
};

// Runs one bootstrap per row and compares the whole published state, not just the message. Rows
// that expect the seed catalog are those where the run must leave the shown stories alone; with no
// address, or with an empty index, the catalog is emptied instead.
TEST_F(AppStoreCatalogTest, EachWayARunEndsLeavesItsOwnPublishedState) {
    const std::string seed = "seed--one";
    // Stands for the message naming the inferred address.
    const std::string kNoServerAtAddress = "no server at the address";
    const std::string served = "button--primary,card--basic";
    // The catalog is written as story ids joined by commas, in order. An empty string means that
    // no stories are shown.
    struct Expected {
        std::string message;
        Recovery recovery;
        PreviewHealth health;
        std::string details;
        std::string catalog;
    };
    // document sets up the model and servers before the run. meanwhile, left empty in most rows,
    // changes the source while the fetch is under way.
    struct Case {
        std::string name;
        std::function<void()> document;
        Expected expected;
        std::function<void()> meanwhile = {};
    };
    const std::string notAnIndex = WorkspaceError::invalidStorybookResponse().message;
    const std::vector<Case> cases = {
        {"no address",
         [] {},
         {"Copy the connection prompt and paste it into your coding agent.", Recovery::none,
          PreviewHealth::disconnected, "", ""}},
        {"the project folder is gone",
         [this] {
             // The address still serves a good index, so only the missing folder can make this run
             // fail. The folder is checked even when the server would answer.
             auto gone = connection(server.baseURL());
             gone.repositoryRoot = (project / "gone").string();
             model.connectWorkspace(gone);
         },
         {"Project folder not found.", Recovery::reconnect, PreviewHealth::projectMissing,
          "Project folder not found.", seed}},
        {"the Storybook folder has no configuration",
         [this] {
             // The folder exists but has no Storybook configuration in it, which is reported the
             // same way as a missing one.
             auto bare = connection(server.baseURL());
             bare.storybookRelativePath = "apps/web";
             fs::create_directories(project / "apps/web");
             model.connectWorkspace(bare);
         },
         {"Storybook folder not found.", Recovery::reconnect, PreviewHealth::projectMissing,
          "Storybook folder not found.", seed}},
        {"index loaded",
         [this] { model.connectWorkspace(connection(server.baseURL())); },
         {"", Recovery::none, PreviewHealth::connected, "", served}},
        {"index without stories",
         [this] {
             // An index without stories is still a valid answer: the health is connected and the
             // seed is replaced by an empty catalog, unlike after a failure.
             server.route("/index.json", {.body = indexJson({})});
             model.connectWorkspace(connection(server.baseURL()));
         },
         {"No stories found in the Storybook index.", Recovery::none, PreviewHealth::connected, "", ""}},
        {"a page that is no story index",
         [this] {
             // A successful response with the wrong content means a wrong server, with the parse
             // error kept as details.
             server.route("/index.json", {.contentType = "text/html", .body = "<html>Welcome</html>"});
             model.connectWorkspace(connection(server.baseURL()));
         },
         {"Check the server address and port. The response isn’t a Storybook story index.", Recovery::retry,
          PreviewHealth::wrongServer, notAnIndex, seed}},
        {"nothing answers an inferred address",
         [this] { addStoryAt(refusedAddress()); },
         {kNoServerAtAddress, Recovery::retry, PreviewHealth::offline, "", seed}},
        {"an inferred address answers 404",
         [this] {
             // For an inferred address, a 404 reads the same as no answer at all: offline, with
             // the address in the message.
             server.route("/index.json", {.status = 404, .body = "missing"});
             addStoryAt(server.baseURL());
         },
         {kNoServerAtAddress, Recovery::retry, PreviewHealth::offline, "", seed}},
        {"nothing answers and no start command",
         [this] { model.connectWorkspace(connection(refusedAddress())); },
         {"Storybook is stopped and no start command is configured. Ask your agent to set up this project.",
          Recovery::reconnect, PreviewHealth::offline, "", seed}},
        {"nothing answers a server the person stopped",
         [this] {
             // This connection has a start command, so only the pause keeps the server from being
             // started. That is why the message differs from the row above, where no command is
             // configured.
             registry->pausedAddresses = {refusedAddress()};
             model.connectWorkspace(connection(refusedAddress(), {"npm", "run", "storybook"}));
         },
         {"Stopped in Preview servers. Reconnect to start it again.", Recovery::retry, PreviewHealth::offline,
          "", seed}},
        {"overtaken by a run for a new address",
         [this] { model.connectWorkspace(connection(refusedAddress())); },
         {"", Recovery::none, PreviewHealth::connected, "", "other--story"},
         [this] { model.connectWorkspace(connection(otherServer.baseURL())); }},
        {"the address changed without a new run",
         [this] { model.connectWorkspace(connection(server.baseURL())); },
         {"", Recovery::none, PreviewHealth::connected, "", seed},
         [this] {
             // A change that never reaches the store.
             auto storeCallback = std::move(model.onChange);
             // With the callback taken out, the store hears nothing and starts no new run. The
             // fetch under way then answers for a source the model has already left, so its
             // stories must be dropped and the seed stays, still connected.
             model.connectWorkspace(connection(otherServer.baseURL()));
             model.onChange = std::move(storeCallback);
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Rows share one store and one server, so each starts by undoing what the last one
        // changed: the connection, the items, the paused addresses and the route. Running the
        // queue then delivers the effects of this reset before the row sets up its own document.
        model.connectWorkspace(std::nullopt);
        model.setItems({});
        registry->pausedAddresses.clear();
        server.route("/index.json", {.body = kServedIndex});
        queue.runPending();
        test.document();
        // The change of source starts a run of its own; let it end first.
        ASSERT_TRUE(settle([&] { return store->catalogLoadPhase() == Phase::idle; }));
        // Seeding has to follow that first run, which may already have loaded the expected
        // stories. Otherwise a bootstrap that applied nothing would still pass the "index loaded"
        // row.
        seedCatalog();

        runBootstrap(test.meanwhile ? [&] { test.meanwhile(); } : std::function<void()>{});

        // The copy is needed because the table is const and the port in the address is known only
        // at run time. The placeholder is swapped for the full message once the document holds its
        // address.
        auto expected = test.expected;
        if (expected.message == kNoServerAtAddress)
            expected.message = "No Storybook server was found at " + *storybookAddress(model) +
                               ". Check the address or start your server.";
        EXPECT_EQ(store->catalogMessage(), expected.message);
        EXPECT_EQ(store->catalogRecoveryAction(), expected.recovery);
        EXPECT_EQ(store->previewHealth(), expected.health);
        EXPECT_EQ(store->connectionDetails(), expected.details);
        EXPECT_EQ(idsOf(store->catalog()), expected.catalog);
        EXPECT_EQ(store->catalogLoadPhase(), Phase::idle);
        // An overtaken run ends without a word: nothing it would have shown appears.
        for (auto health : healths)
            EXPECT_TRUE(health == PreviewHealth::checking || health == expected.health)
                << "published " << static_cast<int>(health);
        // Looks at what was published along the way too: a catalog that was emptied and then
        // restored would pass the comparison above but fail here.
        if (expected.catalog == seed) {
            EXPECT_TRUE(shownCatalogs.empty()) << "a failure never replaces the stories shown";
        }
    }
}

TEST_F(AppStoreCatalogTest, ASecondRequestForTheAddressBeingLoadedEndsAtOnce) {
    model.connectWorkspace(connection(server.baseURL()));
    ASSERT_TRUE(settle([&] { return store->catalogLoadPhase() == Phase::idle; }));
    // Connecting has already fetched the index at least once, so later requests are counted from
    // this baseline.
    auto before = server.requests().size();

    store->ensureStorybookReady();
    store->ensureStorybookReady();
    bool secondEnded = false;
    // Running the queue gets the load under way, so the next call meets a run for the same source.
    // Its callback fires inside the call, before anything is pumped.
    queue.runPending();
    store->ensureStorybookReadyAndWait(false, true, [&] { secondEnded = true; });
    EXPECT_TRUE(secondEnded) << "the same source is already loading";
    EXPECT_EQ(store->catalogLoadPhase(), Phase::checking);

    ASSERT_TRUE(settle([&] { return store->catalogLoadPhase() == Phase::idle; }));
    // Three calls lead to one request, so the extra ones joined or gave way to the load already
    // running.
    EXPECT_EQ(server.requests().size(), before + 1);
    EXPECT_EQ(store->previewHealth(), PreviewHealth::connected);
}

TEST_F(AppStoreCatalogTest, AConnectedTabThatRefreshesKeepsShowingItsPreviews) {
    model.connectWorkspace(connection(server.baseURL()));
    ASSERT_TRUE(settle([&] { return store->catalogLoadPhase() == Phase::idle; }));
    ASSERT_EQ(store->previewHealth(), PreviewHealth::connected);
    healths.clear();
    // Adds both kinds of redraw together, so that either one happening during the refresh changes
    // the sum.
    auto redraws = view.reloads + view.noticeRefreshes;

    store->refreshCatalog();
    queue.runPending();
    // The load phase does move to checking, while the published health stays untouched. Code that
    // shows progress can use the phase without hiding the previews.
    EXPECT_EQ(store->catalogLoadPhase(), Phase::checking);
    ASSERT_TRUE(settle([&] { return store->catalogLoadPhase() == Phase::idle; }));
    EXPECT_TRUE(healths.empty()) << "the connection state never changed while it checked";
    EXPECT_EQ(view.reloads + view.noticeRefreshes, redraws) << "the same index again redraws nothing";
    EXPECT_EQ(store->previewHealth(), PreviewHealth::connected);
}

TEST_F(AppStoreCatalogTest, AProjectChangeShowsTheCachedStoriesBeforeTheServerAnswers) {
    auto cached = connection(refusedAddress());
    // The address refuses connections, so the stories expected below can only have come from this
    // cached file.
    writeCachedStoryIndex(*catalogCacheURL(cached), kServedIndex);
    view.hooks.onPropertyReview(Uuid::random(), {"label"});

    // Nothing is pumped between this call and the checks after it. The cached catalog, its
    // fingerprint and the cleared review must all be in place when the call returns.
    model.connectWorkspace(cached);

    EXPECT_EQ(idsOf(store->catalog()), "button--primary,card--basic");
    EXPECT_EQ(store->lastCatalogIndexFingerprint(), storyIndexFingerprint(kServedIndex));
    EXPECT_EQ(store->previewHealth(), PreviewHealth::checking);
    EXPECT_TRUE(store->propertyReview().empty()) << "what belonged to the old project goes";

    ASSERT_TRUE(settle([&] { return store->catalogLoadPhase() == Phase::idle; }));
    EXPECT_EQ(store->previewHealth(), PreviewHealth::offline);
    EXPECT_EQ(idsOf(store->catalog()), "button--primary,card--basic") << "a failure keeps the cached stories";
}

TEST_F(AppStoreCatalogTest, SavingUnderANewNameKeepsTheCatalogAndChecksAgain) {
    model.connectWorkspace(connection(server.baseURL()));
    ASSERT_TRUE(settle([&] { return store->catalogLoadPhase() == Phase::idle; }));
    auto review = Uuid::random();
    view.hooks.onPropertyReview(review, {"label"});
    auto requests = server.requests().size();
    shownCatalogs.clear();

    // Saving changes where the document lives but not its project, so the catalog, the health and
    // the property review stay, in contrast to a project change.
    ASSERT_TRUE(model.save(AppPaths::home() / "Renamed.morvex"));
    // Calling the handler directly must not lead to a second fetch: the count below allows exactly
    // one request after the save.
    store->handleCatalogSourceChangeIfNeeded();

    EXPECT_TRUE(shownCatalogs.empty()) << "the catalog was never emptied";
    EXPECT_EQ(store->previewHealth(), PreviewHealth::connected);
    EXPECT_TRUE(store->propertyReview().contains(review));
    ASSERT_TRUE(settle([&] { return store->catalogLoadPhase() == Phase::idle; }));
    EXPECT_EQ(server.requests().size(), requests + 1) << "the bootstrap still runs";
}

TEST_F(AppStoreCatalogTest, AnAppliedIndexIsCachedByteForByteAndABrokenOneKeepsTheStoriesShown) {
    model.connectWorkspace(connection(refusedAddress()));
    ASSERT_TRUE(settle([&] { return store->catalogLoadPhase() == Phase::idle; }));
    auto file = *catalogCacheURL(model.workspace());
    // Removed only after the path has been worked out, so the write has to create the folders
    // again.
    fs::remove_all(AppPaths::caches());

    // The blank space around the index does not affect parsing, but it would be lost if the store
    // wrote out a parsed copy. Comparing it shows that the received bytes are cached as they came.
    const std::string bytes = "\n  " + kServedIndex + "  \n";
    store->applyCatalog(bytes);
    EXPECT_EQ(store->previewHealth(), PreviewHealth::connected);
    // Megabytes of a large index are written off the main loop.
    EXPECT_TRUE(pumpUntil(queue, [&] { return readFile(file).value_or("") == bytes; }))
        << "the cache folders are made as needed";

    store->applyCatalog("{\"v\": 5");
    EXPECT_EQ(idsOf(store->catalog()), "button--primary,card--basic");
    EXPECT_EQ(store->previewHealth(), PreviewHealth::wrongServer);
    EXPECT_EQ(store->catalogRecoveryAction(), Recovery::retry);
    // The fingerprint follows the last text applied, even a rejected one, while the catalog and
    // the cache file keep the last good index.
    EXPECT_EQ(store->lastCatalogIndexFingerprint(), storyIndexFingerprint("{\"v\": 5"));
    EXPECT_EQ(readFile(file).value_or(""), bytes) << "only an index is cached";
}

// The search index is made on a worker from the catalog of the moment: a
// catalog set while it is made must not leave the older stories in its place.
TEST_F(AppStoreCatalogTest, ACatalogSetWhileTheSearchIndexIsMadeIsTheOneSearchedNext) {
    std::vector<std::string> answered;
    // Writes each answer as joined story ids, so the order and the content of the answers can both
    // be checked.
    auto note = [&](std::shared_ptr<const StorySearchIndex> index) {
        std::string ids;
        for (const auto& entry : index->entries())
            ids += (ids.empty() ? "" : ",") + entry.story.id;
        answered.push_back(ids);
    };
    store->applyCatalog(kServedIndex);
    // Both requests are made before an index is ready, so both wait for the one built from the
    // served catalog.
    store->withStorySearchIndex(note);
    store->withStorySearchIndex(note);
    // The worker's index reaches the store only through the queue, which has not run yet.
    store->applyCatalog(kOtherIndex);
    ASSERT_TRUE(pumpUntil(queue, [&] { return answered.size() == 2; }));
    EXPECT_EQ(answered[0], "button--primary,card--basic") << "each caller has the catalog it asked about";
    EXPECT_EQ(answered[1], "button--primary,card--basic");

    // The finished index belongs to the older catalog, so it cannot be reused here, and a new one
    // is made for the current stories.
    store->withStorySearchIndex(note);
    ASSERT_TRUE(pumpUntil(queue, [&] { return answered.size() == 3; }));
    EXPECT_EQ(answered[2], "other--story");
    store->withStorySearchIndex(note);
    // The queue is not pumped after the request, so a fourth answer at this point proves that it
    // came from inside the call.
    ASSERT_EQ(answered.size(), 4u) << "the index of the current catalog is kept and answered at once";
    EXPECT_EQ(answered[3], "other--story");
}

TEST_F(AppStoreCatalogTest, ErrorsOfReachingTheServerReadAsStorybookNotRunning) {
    struct Case {
        Error error;
        std::string expected;
    };
    // A refused connection is recognised either by its error code or by the words in the message,
    // whatever their case. The last two rows share the code "io" and differ only in text, so an
    // unrelated failure keeps its own message.
    const std::vector<Case> cases = {
        {WorkspaceError::invalidRoot("/gone"), WorkspaceError::invalidRoot("/gone").message},
        {Error{"Could not reach 127.0.0.1", std::string(kHttpConnectionRefused)}, "Storybook isn’t running."},
        {Error{"Socket: Connection Refused", "io"}, "Storybook isn’t running."},
        {Error{"Permission denied", "io"}, "Permission denied"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.error.message);
        EXPECT_EQ(AppStore::friendlyCatalogError(test.error), test.expected);
    }
}

} // namespace
} // namespace morvex::test
