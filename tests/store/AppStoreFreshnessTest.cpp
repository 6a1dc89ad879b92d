/*
 * Tests how the store notices that a story's sources, its place in the index or the catalog itself
 * have changed since they were last accepted. Files in a temporary project are hashed on a worker
 * and compared with saved baselines, and the differences appear as stale, orphaned or outdated
 * marks. Since results come back through the main context, a test changes a file, starts a
 * recompute and serves the loop until it ends before reading any mark. Connecting starts a
 * bootstrap of its own, which tests either make fail or wait out so that it cannot disturb their
 * counts.
 */
#include "platform/Sha256.h"
#include "storybook/FreshnessBaselineStore.h"
#include "tests/store/StoreFixture.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/storybook/StoryIndexFixtures.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/PolledMainContext.h"

#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

// Lacks badge--new, which the served index below has, so the presence of that story tells whether
// the server was read again. The two buttons share their files and form one component; the card
// names only its story file.
const std::string kIndex = indexJson({
    {"button--primary",
     "Forms/Button",
     "Primary",
     {},
     "story",
     "./src/Button.stories.tsx",
     "./src/Button.tsx"},
    {"button--ghost", "Forms/Button", "Ghost", {}, "story", "./src/Button.stories.tsx", "./src/Button.tsx"},
    {"card--basic", "Layout/Card", "Basic", {}, "story", "./src/Card.stories.tsx"},
});

// What the project's Storybook serves by the time a test reads it again.
const std::string kFreshnessIndex = indexJson({
    {"button--primary",
     "Forms/Button",
     "Primary",
     {},
     "story",
     "./src/Button.stories.tsx",
     "./src/Button.tsx"},
    {"button--ghost", "Forms/Button", "Ghost", {}, "story", "./src/Button.stories.tsx", "./src/Button.tsx"},
    {"card--basic", "Layout/Card", "Basic", {}, "story", "./src/Card.stories.tsx"},
    {"badge--new", "Forms/Badge", "New", {}, "story", "./src/Badge.stories.tsx"},
});

// The story ID is also the title. Pass a different x to keep several artboards from lying on each
// other.
CanvasNode storyOf(const std::string& storyID, double x = 0) {
    return CanvasNode::make(storyID, x, 0, 100, 100, StoryArtboardContent{"", storyID, {}, {}, {}});
}

// A tab connected to a project whose Storybook root holds the stories'
// sources, served by a loopback stand-in of its Storybook.
class AppStoreFreshnessTest : public StoreTest {
  protected:
    // The sources and the route are put in place before connecting, because the connection sets
    // off reading them.
    AppStoreFreshnessTest() {
        project = makeTempFolder("project");
        makeStorybookHost(project);
        writeText(project / "src/Button.stories.tsx", "stories v1");
        writeText(project / "src/Button.tsx", "button v1");
        writeText(project / "src/Card.stories.tsx", "card v1");
        server.route("/index.json", {.body = kFreshnessIndex});
        model.connectWorkspace(
            WorkspaceConnection{"project", project.string(), std::nullopt, ".", server.baseURL(), {}});
    }

    Uuid add(const CanvasNode& item) {
        auto id = model.add(item, false);
        EXPECT_TRUE(id.has_value());
        return id.value_or(Uuid{});
    }
    // Any change of the model, which recomputes the marks.
    void touch(const Uuid& id) {
        // Appends a letter each time, so the arguments differ on every call and repeated touches
        // all count as changes.
        model.updateStoryContent(id, [](StoryArtboardContent& content) { content.args["touched"] += "x"; });
    }
    // Returns a reference into the store's own catalog, so use it before another index is applied.
    // A missing title throws and so ends the test instead of refreshing the wrong component.
    const ComponentGroup& component(const std::string& title) const {
        for (const auto& section : store->catalog().sections)
            for (const auto& group : section.components)
                if (group.title == title) return group;
        throw std::runtime_error("no component " + title);
    }
    std::vector<Uuid> orphanedItemIDs() const {
        std::vector<Uuid> ids;
        for (const auto& item : store->orphanedCanvasItems())
            ids.push_back(item.id);
        return ids;
    }
    // Serves the store's queue, the loopback server and what the freshness
    // worker hands back until `done` holds.
    bool settle(const std::function<bool()>& done) {
        // The store's queue has to be run by hand on each poll, or work posted to it would never
        // finish. Check the result: it tells whether the condition was met.
        return runMainContextPollingUntil([&] {
            queue.runPending();
            return done();
        });
    }
    // Lets a recompute hash the sources as they are now, and tell the marks.
    void settleFreshness() {
        // An assertion that fails in here leaves only this helper, not the test that called it.
        bool done = false;
        store->recomputeFreshness([&] { done = true; });
        ASSERT_TRUE(settle([&] { return done; }));
    }
    // Takes any step that accepts a completion callback, starts it, and serves the loop until the
    // callback has been called.
    template <typename Step> void settleAfter(Step step) {
        bool done = false;
        step([&] { done = true; });
        ASSERT_TRUE(settle([&] { return done; }));
    }

    fs::path project;
    LoopbackHttpServer server;
};

TEST_F(AppStoreFreshnessTest, ChangedSourcesMarkTheirComponentUntilItIsRefreshed) {
    // Only the index the test applies is read: no bootstrap reloads previews meanwhile.
    server.route("/index.json", {.status = 503, .body = "down"});
    // Comes before the artboards are added, so their stories can be matched to components and
    // source files.
    store->applyCatalog(kIndex);
    Uuid primary = add(storyOf("button--primary"));
    add(storyOf("button--ghost", 200));
    add(storyOf("card--basic", 400));
    // The first recompute seeds the baselines from the v1 files; without it there would be nothing
    // for v2 to differ from.
    settleFreshness();
    EXPECT_TRUE(store->staleComponentIDs().empty()) << "a component placed for the first time is current";

    writeText(project / "src/Button.tsx", "button v2");
    view.activity = ApplicationActivity::backgroundGrace;
    // Counts notifications of the orphan marks as the sign that a recompute took place.
    int told = 0;
    auto subscription = store->observe([&](AppStore::Published property) {
        if (property == AppStore::Published::orphanedStoryIDs) ++told;
    });
    touch(primary);
    EXPECT_EQ(told, 0) << "a tab in the background does not look";
    view.activity = ApplicationActivity::active;
    // The same change as before, now in an active tab, so the edited source is noticed.
    touch(primary);
    settleFreshness();
    EXPECT_EQ(store->staleComponentIDs(), std::set<std::string>{"Forms/Button"})
        << "two artboards of one component count once";
    EXPECT_EQ(store->outdatedCount(), 1u);

    // Drops reloads from earlier steps, so the count below belongs to the refresh alone.
    view.liveReloads.clear();
    settleAfter([&](auto done) { store->refreshComponent(component("Forms/Button"), done); });
    ASSERT_EQ(view.liveReloads.size(), 1u);
    // Both stories of the component are reloaded, although only the primary one was touched.
    EXPECT_EQ(view.liveReloads[0].storyIDs, (std::set<std::string>{"button--ghost", "button--primary"}));
    EXPECT_FALSE(view.liveReloads[0].itemIDs.has_value());
    EXPECT_TRUE(store->staleComponentIDs().empty());

    // The baselines are written on the worker, after the hashing asked before.
    EXPECT_TRUE(settle([&] {
        // Reads the baselines back from storage under this project and no document path, since the
        // tab has not been saved to a file.
        return FreshnessBaselineStore::load(std::nullopt, project.string()) == store->freshnessBaselines();
    })) << "baselines survive the tab";
    // Refreshing the button must leave the baseline of the card in place.
    EXPECT_TRUE(store->freshnessBaselines().componentFingerprints.contains("Layout/Card"));
}

TEST_F(AppStoreFreshnessTest, OrphansAndTheCatalogMarkNeedAReadIndex) {
    // Only the indexes the test applies are read.
    server.route("/index.json", {.status = 503, .body = "down"});
    Uuid gone = add(storyOf("gone--story"));
    EXPECT_TRUE(store->orphanedStoryIDs().empty()) << "no index read yet";
    EXPECT_FALSE(store->catalogIsStale());

    // Now there is an index to compare with, and it does not list gone--story.
    store->applyCatalog(kIndex);
    EXPECT_EQ(store->orphanedStoryIDs(), std::set<std::string>{"gone--story"});
    EXPECT_EQ(orphanedItemIDs(), std::vector<Uuid>{gone});
    EXPECT_TRUE(store->catalogIsStale()) << "the baseline was taken from the empty catalog";
    // The orphaned story is the one counted.
    EXPECT_EQ(store->outdatedCount(), 1u) << "the catalog mark is not counted";

    // The orphan IDs may stay known; it is the list of canvas items that empties while the server
    // is offline.
    store->setPreviewHealth(PreviewHealth::offline);
    EXPECT_TRUE(orphanedItemIDs().empty()) << "only a connected server says a story is gone";

    settleAfter([&](auto done) { store->acceptAllCurrentBaselines(done); });
    // Accepting takes the current catalog as the new baseline. The story is still absent from the
    // index, so its orphan mark cannot be accepted away.
    EXPECT_FALSE(store->catalogIsStale());
    EXPECT_EQ(store->orphanedStoryIDs(), std::set<std::string>{"gone--story"});

    std::vector<AppStore::Published> told;
    auto subscription = store->observe([&](AppStore::Published property) { told.push_back(property); });
    store->clearFreshnessUI();
    EXPECT_EQ(store->outdatedCount(), 0u);
    // The order is part of the check. Fields are told even if they hold nothing to clear: the
    // catalog mark was already false.
    EXPECT_EQ(told,
              (std::vector{AppStore::Published::staleComponentIDs, AppStore::Published::orphanedStoryIDs,
                           AppStore::Published::staleDesignPageIDs, AppStore::Published::catalogIsStale}));
}

TEST_F(AppStoreFreshnessTest, RefreshingOutdatedReadsAStaleIndexFirstAndAcceptsWhatWasMarked) {
    // The connection's own bootstrap reloads every preview when it ends: it
    // ends before the refresh whose reloads are counted.
    ASSERT_TRUE(settle([&] {
        return store->previewHealth() == PreviewHealth::connected &&
               store->catalogLoadPhase() == AppStore::CatalogLoadPhase::idle;
    }));
    // A catalog with the card alone is accepted as the baseline, so that applying the fuller index
    // later makes the catalog stale.
    store->applyCatalog(
        indexJson({{"card--basic", "Layout/Card", "Basic", {}, "story", "./src/Card.stories.tsx"}}));
    settleAfter([&](auto done) { store->acceptAllCurrentBaselines(done); });
    // A design page that is never edited here, to show that refreshing a stale component leaves it
    // alone.
    LiveDesignPageContent content;
    content.slug = "welcome";
    content.source = "<h1>Hi</h1>";
    add(CanvasNode::make("page", 0, 200, 100, 100, content));
    Uuid card = add(storyOf("card--basic"));
    settleFreshness();
    writeText(project / "src/Card.stories.tsx", "card v2");
    touch(card);
    // Adds the button stories that the accepted catalog did not have, which marks the catalog as
    // stale next to the changed card.
    store->applyCatalog(kIndex);
    ASSERT_TRUE(store->catalogIsStale());
    settleFreshness();
    ASSERT_EQ(store->staleComponentIDs(), std::set<std::string>{"Layout/Card"});

    bool ended = false;
    view.liveReloads.clear();
    // Should read the served index first, then reload and accept what is marked.
    store->refreshOutdatedAndWait([&] { ended = true; });
    ASSERT_TRUE(settle([&] { return ended; }));
    ASSERT_EQ(view.liveReloads.size(), 1u) << "a refresh of outdated components reloads only those";
    EXPECT_EQ(view.liveReloads[0].storyIDs, std::set<std::string>{"card--basic"});
    EXPECT_FALSE(view.liveReloads[0].itemIDs.has_value()) << "no design page changed";
    // Neither index applied by hand contains this story, so it can only have come from the server.
    EXPECT_TRUE(store->catalog().storiesByID.contains("badge--new")) << "the index was read again";
    EXPECT_FALSE(store->catalogIsStale());
    EXPECT_EQ(store->outdatedCount(), 0u);

    // A bootstrap asked to refresh everything reloads every live preview and accepts it all.
    writeText(project / "src/Button.tsx", "button v2");
    // Reset before the second wait, which would otherwise end at once on the earlier result.
    ended = false;
    view.liveReloads.clear();
    store->ensureStorybookReadyAndWait(true, true, [&] { ended = true; });
    // The callback alone is not enough: the catalog load must be idle too before reloads are
    // counted.
    ASSERT_TRUE(
        settle([&] { return ended && store->catalogLoadPhase() == AppStore::CatalogLoadPhase::idle; }));
    ASSERT_EQ(view.liveReloads.size(), 1u);
    // With neither stories nor items named, the reload covers every live preview.
    EXPECT_FALSE(view.liveReloads[0].storyIDs.has_value());
    EXPECT_FALSE(view.liveReloads[0].itemIDs.has_value());
    // No button artboard is on the canvas, yet its component has a baseline, because everything
    // was accepted.
    EXPECT_EQ(store->freshnessBaselines().componentFingerprints.count("Forms/Button"), 1u);
}

TEST_F(AppStoreFreshnessTest, ADocumentSavedUnderANewPathStartsFromItsOwnBaselines) {
    store->applyCatalog(kIndex);
    add(storyOf("button--primary"));
    settleFreshness();
    // Makes the component stale under the unsaved tab's baselines, so the switch to the new path
    // has a mark to clear.
    writeText(project / "src/Button.tsx", "button v2");
    settleFreshness();
    ASSERT_EQ(store->staleComponentIDs(), std::set<std::string>{"Forms/Button"});

    // The path returned by the save is used below, not the one asked for, as the storage key is
    // built from it.
    auto saved = model.save(project / "design");
    ASSERT_TRUE(saved.has_value());
    settleFreshness();
    // The v2 source that was stale a moment ago is now the starting point under the new key.
    EXPECT_TRUE(store->staleComponentIDs().empty()) << "the new path has no baselines yet";
    // The key joins the document's path and the project's path with a bar, so one project can have
    // separate baselines for each document.
    EXPECT_EQ(store->freshnessStorageKey(), saved->string() + "|" + project.string());
}

// An index may name anything: a FIFO, a file larger than any source, a link
// out of the repository. None of them may hold the window or fill memory,
// and none counts as a source of its component.
TEST_F(AppStoreFreshnessTest, SourcesThatAreNoPlainFilesOfTheRepositoryNeitherBlockNorCount) {
    // Nothing writes to this FIFO, so a plain blocking open for reading would wait without end.
    ASSERT_EQ(mkfifo((project / "src/Pipe.stories.tsx").c_str(), 0600), 0);
    { std::ofstream huge(project / "src/Huge.stories.tsx"); }
    // Grows the empty file to 64 MiB, 67,108,864 bytes, without the test having to write them.
    fs::resize_file(project / "src/Huge.stories.tsx", 64ull << 20);
    auto outside = makeTempFolder("outside");
    writeText(outside / "Secret.tsx", "not the project's");
    // The link itself lies inside the project; only its target is outside, so looking at the
    // link's own path would not reveal it.
    fs::create_symlink(outside / "Secret.tsx", project / "src/Linked.stories.tsx");
    // What the project's Storybook address serves, as the bootstrap reads it.
    server.route("/index.json",
                 {.body = indexJson({
                      {"pipe--story", "Pipe", "Story", {}, "story", "./src/Pipe.stories.tsx"},
                      {"huge--story", "Huge", "Story", {}, "story", "./src/Huge.stories.tsx"},
                      {"linked--story", "Linked", "Story", {}, "story", "./src/Linked.stories.tsx"},
                  })});

    // Whenever the FIFO is held open for reading, a writer comes after a
    // while and leaves at once, so the test fails instead of hanging.
    std::mutex mutex;
    // Wakes the watchdog as soon as the wait is over, so it need not sleep out its two seconds.
    std::condition_variable finished;
    bool done = false;
    bool rescued = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // Each round waits up to two seconds and ends the loop once done is set; otherwise the
        // FIFO is tried again.
        while (!finished.wait_for(lock, std::chrono::seconds(2), [&] { return done; })) {
            // Opening a FIFO for writing without blocking fails while no reader has it open.
            // Success therefore proves that someone is reading, and closing the descriptor again
            // gives that reader its end of file.
            int writer = ::open((project / "src/Pipe.stories.tsx").c_str(), O_WRONLY | O_NONBLOCK);
            if (writer < 0) continue;
            rescued = true;
            ::close(writer);
        }
    });
    add(storyOf("pipe--story"));
    add(storyOf("huge--story", 200));
    add(storyOf("linked--story", 400));
    // The outcome is kept and asserted only after the join. An assertion that returned here would
    // destroy a running std::thread, which terminates the whole test program.
    bool seeded = settle([&] { return store->freshnessBaselines().componentFingerprints.size() == 3; });
    {
        // Set under the lock, so the watchdog cannot check the flag, miss the change and then
        // sleep through the notification.
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    // Read after the join, when the watchdog can no longer write to it.
    EXPECT_FALSE(rescued) << "the tab waited for a writer of the FIFO";
    ASSERT_TRUE(seeded);
    // Each component still gets a fingerprint, but it is the hash of no content at all, which
    // shows that nothing of its source was read into it.
    for (const auto& [title, fingerprint] : store->freshnessBaselines().componentFingerprints)
        EXPECT_EQ(fingerprint, sha256Hex("")) << title << " counted a source it must not read";
}

} // namespace
} // namespace morvex::test
