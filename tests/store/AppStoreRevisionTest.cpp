/*
 * Follows the store as the project's working copy moves: reading branch and commit, waiting for
 * quiet, recovering the Storybook connection and reloading previews. The tests use real Git
 * repositories and a loopback server, whose answers arrive on the main context, while the store's
 * delays run on a manual clock. A step therefore often takes two moves, advancing the clock until
 * a timer fires and then settling until the answers are in. Counters of published changes tell
 * whether a recovery ran, and they have to be reset once connecting has caused its own.
 */
#include "tests/store/StoreFixture.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/storybook/StoryIndexFixtures.h"
#include "tests/support/LoopbackHttpServer.h"

#include <chrono>
#include <functional>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Phase = AppStore::CatalogLoadPhase;

// The quiet time the store waits before a recovery. The tests advance by exactly this much, and by
// 1 ms less to show that it does not run early, so the value has to match the store's.
constexpr auto kRecoveryDelay = 1200ms;
// The index the loopback server returns on every request. It stays the same across branches, so a
// reload after a switch cannot be due to a changed catalog.
const std::string kRevisionIndex = indexJson({{"button--primary", "Forms/Button", "Primary"}});

// Git ends its output with a line feed, which would make the comparison with the store's commit
// fail.
std::string headCommit(const fs::path& repository) {
    auto text = git(repository, {"rev-parse", "HEAD"});
    return text.substr(0, text.find('\n'));
}

// A tab whose document is connected to a real Git repository that hosts a
// Storybook; the store's timers run on the manual clock, Git's answers and
// the loopback Storybook on the main context.
class AppStoreRevisionTest : public StoreTest {
  protected:
    AppStoreRevisionTest() {
        // In the background the project file watcher schedules nothing, so the
        // tests' own Git commands start no recoveries of their own.
        view.activity = ApplicationActivity::backgroundGrace;
        makeRepository(project);
        makeStorybookHost(project);
        server.route("/index.json", {.body = kRevisionIndex});
        // Counts writes rather than values, so a write that leaves the property as it was still
        // shows that a recovery went by.
        subscription = store->observe([this](AppStore::Published property) {
            if (property == AppStore::Published::workspaceUpdating) ++updatingWrites;
            if (property == AppStore::Published::catalog) ++catalogWrites;
        });
    }

    void connect(const fs::path& root, std::string address = "") {
        model.connectWorkspace(WorkspaceConnection{
            root.filename().string(), root.string(), std::nullopt, ".", std::move(address), {}});
    }
    // Serves the store's queue, Git and the loopback server until `done` holds.
    bool settle(const std::function<bool()>& done) {
        // The queue is served on each round because an answer from Git or the server can put more
        // work on it. Delayed work is not reached this way; a test advances the clock for that
        // first.
        return runMainContextUntil([&] {
            queue.runPending();
            return done();
        });
    }
    // Waits for the callback, which also comes when the read fails, so a test can use this for
    // folders without a repository.
    void readRevision() {
        bool ended = false;
        store->updateWorkspaceRevision([&] { ended = true; });
        ASSERT_TRUE(settle([&] { return ended; }));
    }
    // Lets the recovery that connecting scheduled run to its end.
    void connectAndSettle(const fs::path& root, std::string address = "") {
        connect(root, std::move(address));
        ASSERT_TRUE(settle([&] { return store->catalogLoadPhase() == Phase::idle; }));
        // Cleared before the clock moves, so the wait below is met by the recovery and not by a
        // write from connecting.
        updatingWrites = 0;
        queue.advance(kRecoveryDelay);
        // The recovery's last wait, a refresh of outdated components, runs as a bootstrap.
        ASSERT_TRUE(settle([&] { return updatingWrites > 0 && store->catalogLoadPhase() == Phase::idle; }));
        queue.runPending();
        // Tests count from zero after this, and the connection's own traffic does not show up in
        // their numbers.
        updatingWrites = catalogWrites = 0;
    }

    fs::path project = makeTempFolder("project");
    LoopbackHttpServer server;
    int updatingWrites = 0;
    int catalogWrites = 0;
    // Declared last and so destroyed first, before the counters its callback writes to.
    AppStore::Subscription subscription;
};

// The first read has nothing to compare with, so it records branch and commit without marking an
// update. Afterwards a difference in either one counts: the empty commit keeps the branch and
// changes just the hash.
TEST_F(AppStoreRevisionTest, TheFirstReadRecordsAndEveryMoveOfTheWorkingCopyIsAChange) {
    connect(project);
    auto pending = queue.pendingCount();
    int reloads = view.reloads;
    readRevision();
    EXPECT_EQ(store->currentBranch(), "main");
    EXPECT_EQ(store->workspaceRevision(), (WorkspaceRevision{"main", headCommit(project)}));
    EXPECT_FALSE(store->workspaceUpdating());
    EXPECT_EQ(view.reloads, reloads);
    EXPECT_EQ(queue.pendingCount(), pending) << "nothing more is scheduled";

    readRevision();
    EXPECT_FALSE(store->workspaceUpdating()) << "an unchanged revision is no change";

    struct Step {
        const char* name;
        std::vector<std::string> command;
        std::optional<std::string> branch; // none: the detached commit's first 8 characters
    };
    // The steps build on each other. Detaching at main leaves the commit made on feature, so the
    // hash moves back while the branch name gives way to the first 8 characters of the commit.
    const std::vector<Step> steps{
        {"a branch switch", {"checkout", "-q", "-b", "feature"}, "feature"},
        {"a commit on the same branch", {"commit", "-q", "--allow-empty", "-m", "Next"}, "feature"},
        {"a detached head", {"checkout", "-q", "--detach", "main"}, std::nullopt},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        git(project, step.command);
        reloads = view.reloads;
        readRevision();
        EXPECT_EQ(store->currentBranch(), step.branch.value_or(headCommit(project).substr(0, 8)));
        EXPECT_TRUE(store->workspaceUpdating());
        // The read marks the update and reloads the canvas but does not load the catalog itself.
        EXPECT_EQ(store->catalogLoadPhase(), Phase::idle);
        EXPECT_EQ(view.reloads, reloads + 1);
        // Cleared so that the next step's flag has to come from its own read.
        store->setWorkspaceUpdating(false);
    }
}

TEST_F(AppStoreRevisionTest, AReadForAnotherProjectOrThatFailsChangesNothing) {
    auto other = makeTempFolder("other");
    makeRepository(other);
    git(other, {"checkout", "-q", "-b", "other"});
    auto plain = makeTempFolder("plain");

    connect(project);
    bool ended = false;
    store->updateWorkspaceRevision([&] { ended = true; });
    // Switches projects while the read is still under way; its answer is not delivered until the
    // settle below.
    connect(other);
    ASSERT_TRUE(settle([&] { return ended; }));
    EXPECT_EQ(store->currentBranch(), std::nullopt) << "the late answer belongs to the previous project";

    readRevision();
    EXPECT_EQ(store->currentBranch(), "other");
    EXPECT_FALSE(store->workspaceUpdating()) << "the first read of a project is no change";

    auto connection = *model.workspace();
    // A folder without a repository makes the read fail. The branch recorded before has to survive
    // that.
    connection.repositoryRoot = plain.string();
    // Keeps the catalog source as it was, so only the read can change the branch.
    auto storeCallback = std::move(model.onChange);
    model.connectWorkspace(connection);
    model.onChange = std::move(storeCallback);
    readRevision();
    EXPECT_EQ(store->currentBranch(), "other");
    EXPECT_FALSE(store->workspaceUpdating());
}

// A new schedule replaces the one that is waiting and starts the full delay again, so a burst of
// changes leads to one recovery after the last of them.
TEST_F(AppStoreRevisionTest, ARecoveryRunsOnceTheWorkingCopyIsQuietAndOnlyTheNewestRuns) {
    // Without a project the revision read ends at once, and the recovery with it.
    queue.advance(kRecoveryDelay);
    updatingWrites = 0;
    int reloads = view.reloads;

    store->scheduleWorkspaceRecovery();
    queue.advance(kRecoveryDelay - 1ms);
    EXPECT_EQ(updatingWrites, 0);
    queue.advance(1ms);
    EXPECT_EQ(updatingWrites, 1);
    EXPECT_EQ(view.reloads, reloads) << "nothing moved and nothing failed: the canvas stays as it is";

    // Scheduled at 0 ms and again at 1000 ms, the recovery is due at 2200 ms. At 2000 ms the count
    // is still 1, although the first schedule would have fired at 1200 ms, and the last 200 ms
    // bring it to 2.
    store->scheduleWorkspaceRecovery();
    queue.advance(1000ms);
    store->scheduleWorkspaceRecovery();
    queue.advance(1000ms);
    EXPECT_EQ(updatingWrites, 1) << "the second schedule restarted the wait";
    queue.advance(200ms);
    EXPECT_EQ(updatingWrites, 2);

    // Superseded while its revision read is under way, a recovery stops when the read ends.
    connectAndSettle(project);
    store->scheduleWorkspaceRecovery();
    // Fires the first recovery, whose Git read cannot answer before the main context is served.
    // The next schedule overtakes it there, so one write is expected from two recoveries.
    queue.advance(kRecoveryDelay);
    store->scheduleWorkspaceRecovery();
    queue.advance(kRecoveryDelay);
    ASSERT_TRUE(settle([&] { return updatingWrites > 0; }));
    EXPECT_EQ(updatingWrites, 1);
}

// The reload must reach the story and the design page, which are both served by Storybook, and
// leave out the HTML frame. It names no story IDs, since after a switch any story may have
// changed.
TEST_F(AppStoreRevisionTest, ABranchSwitchReloadsEveryLivePreviewOfThePage) {
    auto story = model.add(storyItem("button"), false);
    auto html = model.add(htmlItem("Sketch"), false);
    LiveDesignPageContent page;
    page.kind = LiveDesignPageContent::Kind::design;
    page.slug = "landing";
    page.storyID = "morvex-design-pages--preview";
    page.baseURL = server.baseURL();
    auto designPage = model.add(CanvasNode::make("Landing", 0, 0, 100, 100, page), false);
    ASSERT_TRUE(story && html && designPage);
    connectAndSettle(project, server.baseURL());
    ASSERT_EQ(store->previewHealth(), PreviewHealth::connected);
    EXPECT_EQ(store->currentBranch(), "main");

    // As the file watcher would after the checkout.
    git(project, {"checkout", "-q", "-b", "feature"});
    view.liveReloads.clear();
    store->scheduleWorkspaceRecovery();
    queue.advance(kRecoveryDelay);
    // The first recovery finds the new branch and leaves the update marked. The previews are not
    // reloaded for good until a later pass finds the copy at rest.
    ASSERT_TRUE(settle([&] { return store->workspaceUpdating(); }));
    EXPECT_EQ(store->currentBranch(), "feature");

    // The test does not schedule again; one more full delay lets the follow-up run that ends the
    // update and reloads the previews.
    queue.advance(kRecoveryDelay);
    ASSERT_TRUE(settle([&] { return !store->workspaceUpdating() && !view.liveReloads.empty(); }));
    queue.runPending();
    EXPECT_EQ(store->previewHealth(), PreviewHealth::connected);
    ASSERT_EQ(view.liveReloads.size(), 1u);
    EXPECT_EQ(view.liveReloads[0].storyIDs, std::nullopt);
    EXPECT_EQ(view.liveReloads[0].itemIDs, (std::set<Uuid>{*story, *designPage}));
}

TEST_F(AppStoreRevisionTest, WithoutAChangeARecoveryReappliesTheIndexAndRetriesFailedPreviews) {
    auto story = model.add(storyItem("button"), false);
    ASSERT_TRUE(story);
    connectAndSettle(project, server.baseURL());
    // Reported after connecting has settled, and the recorded lists are emptied next, so the retry
    // seen below belongs to the recovery scheduled here.
    view.hooks.onPreviewStateChanged(*story, ArtboardPreviewFailure{"The story failed to render.", "render"});
    view.previewRetries.clear();
    view.liveReloads.clear();
    int reloads = view.reloads;

    store->scheduleWorkspaceRecovery();
    queue.advance(kRecoveryDelay);
    ASSERT_TRUE(settle([&] { return !view.previewRetries.empty(); }));
    EXPECT_EQ(catalogWrites, 1) << "the unchanged index is applied again";
    EXPECT_EQ(view.previewRetries, std::vector<Uuid>{*story});
    EXPECT_TRUE(view.liveReloads.empty());
    EXPECT_EQ(view.reloads, reloads) << "only the failed previews load again, not the whole page";
}

TEST_F(AppStoreRevisionTest, FileChangesScheduleARecoveryOnlyWhileTheApplicationIsActive) {
    connectAndSettle(project);
    struct Case {
        ApplicationActivity activity;
        bool recovers;
    };
    // The quiet case first: late events of its change would only add a recovery to the active case.
    for (auto [activity, recovers] :
         {Case{ApplicationActivity::suspended, false}, Case{ApplicationActivity::active, true}}) {
        SCOPED_TRACE(static_cast<int>(activity));
        view.activity = activity;
        // The count is compared at two points. When the event arrives it rises by the debounce
        // timer; after 400 ms that timer is gone, and the active case has a waiting recovery in
        // its place while the suspended one is back at this number.
        auto pending = queue.pendingCount();
        // The file name contains the activity, so each case creates a new file instead of
        // rewriting the other's.
        writeText(project / "src" / (std::to_string(static_cast<int>(activity)) + ".tsx"), "export {};\n");
        // The watcher's debounce is under way once the event arrived.
        ASSERT_TRUE(runMainContextUntil([&] { return queue.pendingCount() > pending; }));
        queue.advance(400ms);
        EXPECT_EQ(queue.pendingCount(), pending + (recovers ? 1 : 0));
    }
    queue.advance(kRecoveryDelay);
    EXPECT_TRUE(settle([&] { return updatingWrites > 0; }));
}

TEST_F(AppStoreRevisionTest, TheWatcherFollowsTheProjectItsDocumentIsConnectedTo) {
    auto designPages = model.designPageRoot() / ".morvex/design-pages";
    fs::create_directories(designPages);
    auto linked = makeTempFolder("linked");
    // A linked working tree has a .git file instead of a folder. Its path is relative to the tree
    // and ends in a space and a line feed, so the store has to resolve it and trim it to reach the
    // folder created below.
    writeText(linked / ".git", "gitdir: ../" + project.filename().string() + "/.git/worktrees/x \n");
    fs::create_directories(project / ".git/worktrees/x");
    auto absolute = makeTempFolder("absolute");
    writeText(absolute / ".git", "gitdir: " + (project / ".git").string() + "\n");
    auto notAPointer = makeTempFolder("not-a-pointer");
    // Text without a gitdir entry points nowhere, so the .git file itself is what gets watched.
    writeText(notAPointer / ".git", "hello\n");

    struct Case {
        const char* name;
        std::optional<fs::path> root;
        std::vector<fs::path> watched;
    };
    // The order is part of the expectation: working tree, Git folder, design pages. Without a
    // project the list is empty, even though the design page folder still exists.
    const std::vector<Case> cases{
        {"a repository", project, {project, project / ".git", designPages}},
        {"a linked working tree", linked, {linked, project / ".git/worktrees/x", designPages}},
        {"an absolute Git folder", absolute, {absolute, project / ".git", designPages}},
        {"a .git file naming nothing", notAPointer, {notAPointer, notAPointer / ".git", designPages}},
        {"no project", std::nullopt, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        if (testCase.root)
            connect(*testCase.root);
        else
            model.connectWorkspace(std::nullopt);
        EXPECT_EQ(store->watchedProjectPaths(), testCase.watched);
    }
}

} // namespace
} // namespace morvex::test
