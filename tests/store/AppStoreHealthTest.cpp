/*
 * Runs connection checks of a store against a loopback server and compares the requests made, the
 * health and catalog published and the previews retried. A test first puts a story on the page so
 * that the bootstrap connects, then swaps the reply of /index.json and runs a check to its end.
 * Time passes when a test advances the queue's clock, which lets the retry delays be tested
 * without waiting. The observer set up in the constructor records publications in order, and tests
 * clear those records before the step they want to measure.
 */
#include "platform/ApplicationActivation.h"
#include "store/CatalogSource.h"
#include "tests/store/StoreFixture.h"
#include "tests/storybook/StoryIndexFixtures.h"
#include "tests/support/LoopbackHttpServer.h"

#include <chrono>
#include <functional>

namespace morvex::test {
namespace {

using Phase = AppStore::CatalogLoadPhase;
using Recovery = AppStore::CatalogRecoveryAction;
using std::chrono::seconds;

const std::string kHealthIndex =
    indexJson({{"button--primary", "Forms/Button", "Primary"}, {"card--basic", "Layout/Card", "Basic"}});
// The same two stories plus badge--new, so a check that moves from one index to the other has
// exactly one story to add.
const std::string kChangedIndex = indexJson({{"button--primary", "Forms/Button", "Primary"},
                                             {"card--basic", "Layout/Card", "Basic"},
                                             {"badge--new", "Badge", "New"}});
// Two ways to lose a connection: an error status, which the tests expect to end as offline, and a
// page that is not a story index, which they expect to end as wrongServer.
const LoopbackHttpServer::Reply kUnavailable{.status = 503, .body = "down"};
const LoopbackHttpServer::Reply kWelcomePage{.contentType = "text/html", .body = "<html>Welcome</html>"};
const ArtboardPreviewFailure kFailure{"The story failed to render.", "render"};

// A tab whose story artboards name a loopback stand-in of Storybook, so its
// address is inferred from them.
class AppStoreHealthTest : public StoreTest {
  protected:
    AppStoreHealthTest() {
        server.route("/index.json", {.body = kHealthIndex});
        // Each publication is stored as the value the store holds at that moment, so the vectors
        // show how often something was announced as well as what. A test that expects silence can
        // therefore ask for an empty vector.
        subscription = store->observe([this](AppStore::Published property) {
            if (property == AppStore::Published::catalog) shownCatalogs.push_back(idsOf(store->catalog()));
            if (property == AppStore::Published::previewHealth) healths.push_back(store->previewHealth());
        });
    }

    // Does not wait for whatever the new artboard sets off; showStory does that. Tests call this
    // directly for a second story or for one the index lacks.
    Uuid addStory(const std::string& storyID) {
        auto id = model.add(CanvasNode::make(storyID, 0, 0, 100, 100,
                                             StoryArtboardContent{server.baseURL(), storyID, {}, {}, {}}),
                            false);
        EXPECT_TRUE(id.has_value());
        return id.value_or(Uuid{});
    }
    // Puts a story on the page and lets the bootstrap its address starts end.
    Uuid showStory(const std::string& storyID = "button--primary") {
        auto id = addStory(storyID);
        // The records are cleared after this wait, so what the first connection published does not
        // count in the test that follows.
        EXPECT_TRUE(settle([&] { return store->catalogLoadPhase() == Phase::idle; }));
        shownCatalogs.clear();
        healths.clear();
        return id;
    }

    bool settle(const std::function<bool()>& done) {
        return runMainContextUntil([&] {
            // Queued work runs before the condition is read, so a condition that already holds on
            // entry is still judged after pending work has had its turn.
            queue.runPending();
            return done();
        });
    }
    // One check, to its end.
    void runCheck() {
        // The flag is shared with the callback because the wait may give up before the check ends.
        // A late callback then writes to memory it still owns, not to a local of a function that
        // has returned.
        auto ended = std::make_shared<bool>(false);
        store->checkConnectionHealth([ended] { *ended = true; });
        // A fatal assertion in a helper leaves the helper alone, so the calling test carries on
        // with its next line after a timeout here.
        ASSERT_TRUE(settle([&] { return *ended; }));
    }
    // The clock runs with the tab hidden, so the health loop wakes without checking.
    void passTime(seconds span) {
        view.shownInVisibleWindow = false;
        queue.advance(span);
        // Visible again whatever it was before, so a test that needs a hidden tab has to hide it
        // after passing time.
        view.shownInVisibleWindow = true;
    }
    // Counts all requests the server has recorded, so tests compare it with an earlier reading
    // instead of expecting a fixed number.
    std::size_t indexRequests() const { return server.requests().size(); }

    LoopbackHttpServer server;
    std::vector<std::string> shownCatalogs;
    std::vector<PreviewHealth> healths;
    // As the last member it is destroyed first, before the vectors its callback appends to.
    AppStore::Subscription subscription;
};

TEST_F(AppStoreHealthTest, NoIndexIsRequestedUnlessAConnectionIsWatchedInATabSomeoneSees) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
    };
    // Each entry breaks a single condition for checking and leaves the rest as they are in a
    // visible, active, connected tab, so a request that slips through points at the condition that
    // was ignored.
    const std::vector<Case> cases = {
        {"the tab is hidden", [this] { view.shownInVisibleWindow = false; }},
        {"the application lost focus", [this] { view.activity = ApplicationActivity::backgroundGrace; }},
        {"the application is suspended", [this] { view.activity = ApplicationActivity::suspended; }},
        {"the bootstrap checks", [this] { store->setPreviewHealth(PreviewHealth::checking); }},
        {"the bootstrap starts a server", [this] { store->setPreviewHealth(PreviewHealth::starting); }},
        {"never connected", [this] { store->setPreviewHealth(PreviewHealth::disconnected); }},
        {"the project is missing", [this] { store->setPreviewHealth(PreviewHealth::projectMissing); }},
        {"a workspace recovery is under way", [this] { store->setWorkspaceUpdating(true); }},
    };
    showStory();
    ASSERT_EQ(store->previewHealth(), PreviewHealth::connected);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.arrange();
        // Read after the case is arranged, because some cases set the health themselves. The check
        // has to leave that value alone, not bring back connected.
        auto health = store->previewHealth();
        auto before = indexRequests();
        // The check still has to call back when it decides to ask nothing; otherwise this would
        // wait until it fails.
        runCheck();
        EXPECT_EQ(indexRequests(), before);
        EXPECT_EQ(store->previewHealth(), health);
        // Everything a case may have touched is put back, whichever case it was, so the next one
        // again differs from a working tab by one condition.
        view.shownInVisibleWindow = true;
        view.activity = ApplicationActivity::active;
        store->setWorkspaceUpdating(false);
        store->setPreviewHealth(PreviewHealth::connected);
    }
}

TEST_F(AppStoreHealthTest, NoCheckRunsWithoutAnAddressOrWhileABootstrapRuns) {
    // The page is still empty here, so there is no story artboard to infer an address from.
    runCheck();
    EXPECT_EQ(store->previewHealth(), PreviewHealth::disconnected) << "no address, nothing to ask";

    showStory();
    bool bootstrapEnded = false;
    // The phase is already checking when this call returns, which is what lets the next check
    // overlap with the bootstrap without any waiting in between.
    store->ensureStorybookReadyAndWait(false, true, [&] { bootstrapEnded = true; });
    ASSERT_EQ(store->catalogLoadPhase(), Phase::checking);
    auto before = indexRequests();
    runCheck();
    ASSERT_TRUE(settle([&] { return bootstrapEnded; }));
    // Two requests would mean the check had asked as well; none would mean the bootstrap had not
    // reached the server.
    EXPECT_EQ(indexRequests(), before + 1) << "only the bootstrap asked";
}

TEST_F(AppStoreHealthTest, AConnectedServerThatStopsAnsweringIsReportedOnce) {
    struct Case {
        std::string name;
        LoopbackHttpServer::Reply reply;
        PreviewHealth health;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"stops answering", kUnavailable, PreviewHealth::offline,
         "The server at {address} stopped responding. Known stories are still shown below."},
        {"answers with another page", kWelcomePage, PreviewHealth::wrongServer,
         "This address is no longer returning a Storybook index. Check the server and port."},
    };
    showStory();
    auto address = *storybookAddress(model);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Health and reply start from the connected state for each case, since the case before
        // left the store offline. The records are cleared after setting the health, because that
        // change may itself be published, and the expected list holds the loss alone.
        server.route("/index.json", {.body = kHealthIndex});
        store->setPreviewHealth(PreviewHealth::connected);
        healths.clear();
        server.route("/index.json", test.reply);

        runCheck();
        auto message = test.message;
        // The port of the loopback server is known only at run time, so the nine characters of
        // "{address}" are replaced here. The second message has no such mark and is used as it is.
        if (auto at = message.find("{address}"); at != std::string::npos) message.replace(at, 9, address);
        EXPECT_EQ(store->catalogMessage(), message);
        EXPECT_EQ(store->catalogRecoveryAction(), Recovery::retry);
        EXPECT_EQ(healths, std::vector<PreviewHealth>{test.health});
        EXPECT_EQ(idsOf(store->catalog()), "button--primary,card--basic") << "known stories stay";

        // The server still fails, but the store is no longer connected, so this check must neither
        // publish the health again nor alter the message.
        runCheck();
        EXPECT_EQ(healths.size(), 1u) << "a later failure changes nothing";
        EXPECT_EQ(store->catalogMessage(), message);
    }
    // Covers both cases together: losing the server published no catalog, not even one with the
    // same stories.
    EXPECT_TRUE(shownCatalogs.empty());
}

TEST_F(AppStoreHealthTest, AChangedIndexIsAppliedOnceAndAnUnchangedOneCostsOnlyTheFetch) {
    showStory();
    // Either kind of redraw counts, so the sum shows whether the view was touched at all, while
    // view.reloads alone shows whether the page was rebuilt.
    auto redraws = [&] { return view.reloads + view.noticeRefreshes; };
    auto before = redraws();
    runCheck();
    EXPECT_TRUE(shownCatalogs.empty());
    EXPECT_EQ(redraws(), before) << "nothing is redrawn for the same index";

    server.route("/index.json", {.body = kChangedIndex});
    before = redraws();
    auto reloads = view.reloads;
    runCheck();
    // One entry means one publication. The new story comes first here although the index lists it
    // last, so the expected text follows the order of the ids and not that of the index.
    EXPECT_EQ(shownCatalogs, std::vector<std::string>{"badge--new,button--primary,card--basic"});
    // The fingerprint is that of the body as served. The next check, which gets the same body, has
    // to find nothing new.
    EXPECT_EQ(store->lastCatalogIndexFingerprint(), storyIndexFingerprint(kChangedIndex));
    EXPECT_EQ(store->previewHealth(), PreviewHealth::connected);
    EXPECT_GT(redraws(), before) << "the notices of missing stories follow the new index";
    // The sum grew while the reloads did not, so the redraw must have been a refresh of the
    // notices.
    EXPECT_EQ(view.reloads, reloads) << "the stories change no item of the page";

    // The same index a second time: the catalog count stays at one and no redraw is added.
    before = redraws();
    runCheck();
    EXPECT_EQ(shownCatalogs.size(), 1u);
    EXPECT_EQ(redraws(), before);
}

TEST_F(AppStoreHealthTest, AServerThatAnswersAgainIsReconnectedByTheBootstrap) {
    struct Case {
        std::string name;
        LoopbackHttpServer::Reply failure;
        PreviewHealth lost;
    };
    const std::vector<Case> cases = {
        {"offline", kUnavailable, PreviewHealth::offline},
        {"wrong server", kWelcomePage, PreviewHealth::wrongServer},
    };
    showStory();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        server.route("/index.json", test.failure);
        runCheck();
        ASSERT_EQ(store->previewHealth(), test.lost);

        healths.clear();
        // A check in the lost state does ask the server again, but another failure must not be
        // announced.
        runCheck();
        EXPECT_TRUE(healths.empty()) << "still failing: no change";

        server.route("/index.json", {.body = kChangedIndex});
        // A single check has to cover the whole way back: it finds the server answering, the
        // bootstrap reconnects, and the callback comes when that has ended. The phase is therefore
        // expected to be idle with no further wait.
        runCheck();
        EXPECT_EQ(store->previewHealth(), PreviewHealth::connected);
        EXPECT_EQ(store->catalogLoadPhase(), Phase::idle) << "the check waited for the bootstrap";
        EXPECT_EQ(store->catalogMessage(), "");
        EXPECT_EQ(idsOf(store->catalog()), "badge--new,button--primary,card--basic");
        // Takes badge--new out of the catalog again, so that in the next case its return proves
        // that the reconnection applied the index.
        server.route("/index.json", {.body = kHealthIndex});
        runCheck();
    }
}

// Previews that failed while the server was away all load again once it is
// back: none of them needs attention for what happened before. An HTML frame's
// page does not come from the server and is not loaded again, so its failure stands.
TEST_F(AppStoreHealthTest, FailuresFromWhileTheServerWasAwayEndWhenItIsBack) {
    auto first = showStory();
    auto second = addStory("card--basic");
    auto frame =
        model.add(CanvasNode::make("Frame", 200, 0, 100, 50, HTMLArtboardContent{.html = "<p/>"}), false);
    ASSERT_TRUE(frame);
    server.route("/index.json", kUnavailable);
    runCheck();
    ASSERT_EQ(store->previewHealth(), PreviewHealth::offline);
    // The failures are reported through the view's hook, as no real preview runs here. Both
    // stories and the frame get the same kind of failure, so what sets the frame apart later is
    // its content and not its failure.
    for (const auto& id : {first, second})
        view.hooks.onPreviewStateChanged(id, ArtboardPreviewFailure{"Could not connect", "connection"});
    view.hooks.onPreviewStateChanged(*frame, ArtboardPreviewFailure{"Preview process stopped", "connection"});

    // What the sidebar would say each time it hears the connection is back.
    std::optional<std::size_t> mostAffectedWhenConnected;
    // Looks at the affected items at the very moment connected is published and keeps the largest
    // count. If the health were announced before the old failures were dropped, this would see 3
    // instead of 1, although the state after the check would look right. Without any such
    // announcement the value stays empty and the comparison below fails too.
    auto watch = store->observe([&](AppStore::Published property) {
        if (property == AppStore::Published::previewHealth &&
            store->previewHealth() == PreviewHealth::connected)
            mostAffectedWhenConnected =
                std::max(mostAffectedWhenConnected.value_or(0), store->affectedPreviewItems().size());
    });
    server.route("/index.json", {.body = kHealthIndex});
    runCheck();
    ASSERT_EQ(store->previewHealth(), PreviewHealth::connected);
    EXPECT_EQ(mostAffectedWhenConnected, 1u) << "not even for a moment, but for the frame";
    ASSERT_EQ(store->previewFailures().size(), 1u);
    EXPECT_TRUE(store->previewFailures().contains(*frame));

    // The frame recovers first, so the one affected item expected next can be told apart from the
    // failure that was left standing.
    view.hooks.onPreviewStateChanged(*frame, std::nullopt);
    view.hooks.onPreviewStateChanged(second, kFailure);
    ASSERT_EQ(store->affectedPreviewItems().size(), 1u) << "a preview that fails again says so again";
    EXPECT_EQ(store->affectedPreviewItems().front().id, second);
    // Retries noted up to now, such as those of the reconnection, are dropped so that the list
    // shows this check alone. The second story has to be in it at once, with no delay carried over
    // from its earlier failure.
    view.previewRetries.clear();
    runCheck();
    EXPECT_EQ(view.previewRetries, std::vector<Uuid>{second}) << "and its retries start afresh";
}

TEST_F(AppStoreHealthTest, AResultThatArrivesAfterTheTabMovedOnIsDropped) {
    struct Case {
        std::string name;
        LoopbackHttpServer::Reply reply;
        std::function<void()> meanwhile;
    };
    // Each reply would visibly change the store if it were used: the 503 would turn the health to
    // offline, and the longer index would publish a new catalog. Nothing being published therefore
    // shows that the result was dropped.
    const std::vector<Case> cases = {
        {"the address changed", kUnavailable,
         [this] {
             // A change the store does not hear of, so no bootstrap takes over.
             auto storeCallback = std::move(model.onChange);
             // The workspace names another address than the one already asked, so the failure on
             // its way says nothing about the connection the tab has now.
             model.connectWorkspace(
                 WorkspaceConnection{"p", "/nowhere", std::nullopt, ".", "http://127.0.0.1:1", {}});
             model.onChange = std::move(storeCallback);
         }},
        {"a workspace recovery began",
         {.body = kChangedIndex},
         [this] { store->setWorkspaceUpdating(true); }},
    };
    showStory();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        server.route("/index.json", test.reply);
        auto ended = std::make_shared<bool>(false);
        // Started directly and not through runCheck, because the change has to happen after the
        // request is made and before the queue or the main context can deliver its answer.
        store->checkConnectionHealth([ended] { *ended = true; });
        test.meanwhile();
        ASSERT_TRUE(settle([&] { return *ended; }));
        EXPECT_EQ(store->previewHealth(), PreviewHealth::connected);
        EXPECT_TRUE(healths.empty());
        EXPECT_TRUE(shownCatalogs.empty());

        // Takes the workspace away with the store's callback set aside, as when it was connected,
        // so the address is inferred from the artboard again and no bootstrap disturbs the next
        // case.
        auto storeCallback = std::move(model.onChange);
        model.connectWorkspace(std::nullopt);
        model.onChange = std::move(storeCallback);
        store->setWorkspaceUpdating(false);
    }
}

TEST_F(AppStoreHealthTest, AFailedPreviewIsRetriedWithAGrowingDelayUntilItRecovers) {
    auto id = showStory();
    // The recovery a change of project schedules runs first, so that below only checks retry.
    bool recovered = false;
    // Notes the moment the workspace update ends. The phase alone would not do, as it may be idle
    // both before the recovery starts and after it.
    auto recovery = store->observe([&](AppStore::Published property) {
        if (property == AppStore::Published::workspaceUpdating && !store->workspaceUpdating())
            recovered = true;
    });
    // The recovery waits on the queue's clock, so time has to be passed before it can run.
    passTime(seconds(2));
    ASSERT_TRUE(settle([&] { return recovered && store->catalogLoadPhase() == Phase::idle; }));
    view.hooks.onPreviewStateChanged(id, kFailure);
    struct Case {
        // Counted from the first check and not from the row before. Retries fall at 0, 12, 12 + 24
        // = 36 and 36 + 48 = 84, then at 144 and 204, a minute apart. The rows at 11, 35, 83, 143
        // and 203 sit one second before a retry is due and catch one that comes early.
        int atSecond;
        bool retried;
    };
    // 12, 24 and 48 s after the first retries, then every minute.
    const std::vector<Case> cases = {{0, true},    {6, false},  {11, false},  {12, true},
                                     {35, false},  {36, true},  {83, false},  {84, true},
                                     {143, false}, {144, true}, {203, false}, {204, true}};
    int clock = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.atSecond);
        // Turns the absolute time into a step: going from 36 to 83 passes 47 seconds.
        passTime(seconds(test.atSecond - clock));
        clock = test.atSecond;
        view.previewRetries.clear();
        runCheck();
        EXPECT_EQ(view.previewRetries, test.retried ? std::vector<Uuid>{id} : std::vector<Uuid>{});
    }

    view.hooks.onPreviewStateChanged(id, std::nullopt);
    view.previewRetries.clear();
    runCheck();
    EXPECT_TRUE(view.previewRetries.empty()) << "a working preview is left alone";
    // No time has passed since the retry at 204, and the next would have been due at 264. A retry
    // now shows that the recovery in between reset the delay.
    view.hooks.onPreviewStateChanged(id, kFailure);
    runCheck();
    EXPECT_EQ(view.previewRetries, std::vector<Uuid>{id}) << "a new failure starts afresh";
}

TEST_F(AppStoreHealthTest, AnArtboardWaitsForItsMissingStoryAndRetriesOnceItReturns) {
    showStory();
    // The served index does not hold this story yet, so the artboard counts as orphaned although
    // its server is connected.
    auto waiting = addStory("badge--new");
    view.hooks.onPreviewStateChanged(waiting, kFailure);
    ASSERT_EQ(store->orphanedCanvasItems().size(), 1u);

    runCheck();
    EXPECT_TRUE(view.previewRetries.empty()) << "its story is not in the catalog";

    server.route("/index.json", {.body = kChangedIndex});
    // The catalog has to be updated before the check decides what to retry; in the other order the
    // artboard would wait for one more check.
    runCheck();
    EXPECT_EQ(view.previewRetries, std::vector<Uuid>{waiting}) << "in the same check its story came back";
}

TEST_F(AppStoreHealthTest, ComingBackToTheApplicationChecksAConnectedTabAtOnce) {
    showStory();
    auto before = indexRequests();
    // The activation state is shared by the whole process. Going inactive and then active gives
    // the store a change to react to and leaves the application active for later tests.
    ApplicationActivation::shared().setActive(false);
    ApplicationActivation::shared().setActive(true);
    ASSERT_TRUE(settle([&] { return indexRequests() == before + 1; }));

    server.route("/index.json", kUnavailable);
    ApplicationActivation::shared().setActive(false);
    ApplicationActivation::shared().setActive(true);
    // No check is started by hand here, so the loss can be noticed only through the return to the
    // application.
    ASSERT_TRUE(settle([&] { return store->previewHealth() == PreviewHealth::offline; }));
}

} // namespace
} // namespace morvex::test
