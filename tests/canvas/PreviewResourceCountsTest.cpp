/*
 * Puts the canvas core into known states and checks the counters a snapshot of it reports: memory
 * budgets, background stages, live views, caches, stills and inspector rows. The fixture supplies
 * the core, its model and a queue moved by hand, while fake views, stills and a row warmer hold
 * the values to be counted. The tests take a new snapshot after changing the core. Most pass the
 * memory size as an argument; the first sets it through the environment. The last test turns to
 * the cached markup that is handed out for publishing.
 */
#include "canvas/PreviewResourceCounts.h"

#include "canvas/ComponentPreviewPolicy.h"
#include "canvas/MemoryPressureMonitor.h"
#include "canvas/PausedHTMLForPublishing.h"
#include "canvas/StoryControlsCache.h"
#include "store/InspectorRowWarmer.h"
#include "tests/canvas/CanvasCoreFixture.h"

#include <cstdlib>

namespace morvex::test {
namespace {

using namespace std::chrono_literals;

// The complete set of keys in a snapshot. The first test compares the number of keys as well as
// each name, so a counter that is added, dropped or renamed must be changed here too, and a name
// listed twice would make the sizes differ.
const char* const kResourceKeys[] = {
    "activeBrowsers",
    "activeBrowserMegapixelsEstimate",
    "htmlDetailMegapixelBudget",
    "documentPresented",
    "visibleDetailViews",
    "applicationActive",
    "backgroundSuspended",
    "suspendedPreviewViews",
    "readyVisibleDetailViews",
    "selectedViews",
    "staticHTMLViews",
    "componentRuntimeViews",
    "playingComponentViews",
    "dominantComponentFrames",
    "cachedHTMLComponents",
    "cachedHTMLKiB",
    "componentWorkerBudget",
    "thumbnailBudgetMiB",
    "visibleThumbnailMaxPixels",
    "visibleThumbnails",
    "readyVisibleThumbnails",
    "componentMetadataCacheEntries",
    "nativeInspectorRows",
    "pendingInspectorRows",
    "retainedComponentViews",
    "componentBrowserLoads",
    "uncoveredLoadingComponentViews",
    "pendingComponentImages",
    "missingVisibleComponentImages",
    "liveViews",
    "thumbnailViews",
    "detailViews",
    "readyDetailViews",
    "rasterizedDetailViews",
    "readyThumbnails",
    "failedThumbnails",
    "pooledBrowsers",
    "pooledStaticBrowsers",
    "staticBrowserReuses",
    "thumbnailPixelMiB",
    "spilledThumbnails",
    "webProcesses",
    "webProcessPssMiB",
};

// Sets MORVEX_PREVIEW_MEMORY_GB for one scope.
class CountersMemoryOverride {
  public:
    explicit CountersMemoryOverride(const char* gibibytes) {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer hold once the variable is changed.
        if (const char* old = std::getenv("MORVEX_PREVIEW_MEMORY_GB")) m_saved = old;
        setenv("MORVEX_PREVIEW_MEMORY_GB", gibibytes, 1);
    }
    // Runs as well when a failed ASSERT returns early from the test, so later tests in the same
    // process see the memory size they would have seen without it.
    ~CountersMemoryOverride() {
        if (m_saved)
            setenv("MORVEX_PREVIEW_MEMORY_GB", m_saved->c_str(), 1);
        else
            unsetenv("MORVEX_PREVIEW_MEMORY_GB");
    }

  private:
    // Holds nothing when the variable was not set, which is restored by unsetting it; a variable
    // set to an empty text is put back as an empty text.
    std::optional<std::string> m_saved;
};

// A still whose bitmap is exactly as large as the test says.
class SizedStillView : public FakeStillView {
  public:
    // Lets a test state a bitmap size to the byte without allocating any pixels.
    explicit SizedStillView(std::size_t bytes) : m_bytes(bytes) {}
    std::size_t pixelBytes() const override { return m_bytes; }

  private:
    std::size_t m_bytes;
};

using PreviewResourceCountsTest = CanvasCoreTest;

TEST_F(PreviewResourceCountsTest, AnEmptyCanvasInFrontReportsEveryKeyAndItsMemoryTier) {
    struct Case {
        const char* gibibytes;
        int htmlMegapixels;
        int workers;
        int thumbnailMiB;
    };
    // The rows stand on both sides of a tier limit: 16 GiB still gives one worker and 128 MiB,
    // while 17 GiB already gives three and 256 MiB, the same as 32. Between 8 and 16 the HTML
    // budget alone changes, from 42 to 84.
    const Case cases[] = {{"8", 42, 1, 128}, {"16", 84, 1, 128}, {"17", 168, 3, 256}, {"32", 168, 3, 256}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.gibibytes);
        CountersMemoryOverride memory(test.gibibytes);
        // No memory size is passed here, so the override must stay in scope until the snapshot has
        // been taken.
        auto counts = previewResourceCounts(*core);
        EXPECT_EQ(counts.size(), std::size(kResourceKeys));
        for (const char* key : kResourceKeys) {
            SCOPED_TRACE(key);
            // These two stop the test instead of going on, since the comparisons below need the
            // key to be there and to hold a whole number.
            ASSERT_TRUE(counts.contains(key));
            ASSERT_TRUE(counts[key].is_number_integer());
            std::string name = key;
            if (name == "htmlDetailMegapixelBudget")
                EXPECT_EQ(counts[key], test.htmlMegapixels);
            else if (name == "componentWorkerBudget")
                EXPECT_EQ(counts[key], test.workers);
            else if (name == "thumbnailBudgetMiB")
                EXPECT_EQ(counts[key], test.thumbnailMiB);
            else if (name == "documentPresented" || name == "applicationActive")
                EXPECT_EQ(counts[key], 1);
            else
                EXPECT_EQ(counts[key], 0);
        }
    }
}

TEST_F(PreviewResourceCountsTest, FollowsTheBackgroundStages) {
    core->setApplicationActive(false, 3s);
    auto grace = previewResourceCounts(*core, 16 * kGibibyte);
    EXPECT_EQ(grace["applicationActive"], 0);
    EXPECT_EQ(grace["backgroundSuspended"], 0);
    // Reaching the end of the three-second grace period is enough to suspend; up to then the
    // application is inactive but not yet suspended.
    queue.advance(3s);
    EXPECT_EQ(previewResourceCounts(*core, 16 * kGibibyte)["backgroundSuspended"], 1);
    core->setDocumentPresented(false);
    EXPECT_EQ(previewResourceCounts(*core, 16 * kGibibyte)["documentPresented"], 0);
}

TEST_F(PreviewResourceCountsTest, CountsALoadingViewOnlyWhileNothingCoversIt) {
    auto id = add(webNode("Site", 10, 10, 300, 200));
    ASSERT_TRUE(mounted(id));
    FakeFrameView& live = view(id);
    live.shownPresentation.phase = FramePresentation::Phase::loading;
    live.resources.loadingCovered = true;
    EXPECT_EQ(previewResourceCounts(*core, 16 * kGibibyte)["uncoveredLoadingComponentViews"], 0);
    // The view is still loading; just its cover is gone. Together with the ready phase below, this
    // shows that the counter needs both conditions: loading and uncovered.
    live.resources.loadingCovered = false;
    EXPECT_EQ(previewResourceCounts(*core, 16 * kGibibyte)["uncoveredLoadingComponentViews"], 1);
    live.shownPresentation.phase = FramePresentation::Phase::ready;
    EXPECT_EQ(previewResourceCounts(*core, 16 * kGibibyte)["uncoveredLoadingComponentViews"], 0);
}

TEST_F(PreviewResourceCountsTest, TalliesLiveViewsBySuspensionSurfaceAndSize) {
    auto site = add(webNode("Site", 10, 10, 300, 200));
    auto other = add(webNode("Other", 400, 10, 300, 200));
    ASSERT_TRUE(mounted(site) && mounted(other));
    view(site).resources.editorWebViewSize = CanvasSize{1000, 500};
    // Both views have the same size, but a suspended one is left out of the browser count and the
    // megapixel estimate: 1000 × 500 × 2 × 2 is 2 megapixels for the first view alone, where both
    // would give 4. The suspended view still counts as live and, through its surface, as static
    // HTML.
    view(other).resources.previewSuspended = true;
    view(other).resources.editorWebViewSize = CanvasSize{1000, 500};
    view(other).shownPresentation.surface = FramePresentation::Surface::cachedHTML;
    surface.backingScale = 2;
    auto counts = previewResourceCounts(*core, 16 * kGibibyte);
    EXPECT_EQ(counts["liveViews"], 2);
    EXPECT_EQ(counts["activeBrowsers"], 1);
    EXPECT_EQ(counts["suspendedPreviewViews"], 1);
    EXPECT_EQ(counts["activeBrowserMegapixelsEstimate"], 2) << "1000 × 500 points at 2 pixels a point";
    EXPECT_EQ(counts["staticHTMLViews"], 1);
}

// The inspector's row cache as the canvas sees it: what it was asked to build
// and to let go, and the counts it reports.
class RecordingRowWarmer : public InspectorRowWarmer {
  public:
    std::vector<std::vector<std::string>> prepared;
    std::vector<bool> removals;
    std::size_t rows = 0, pending = 0;
    // Keeps the control names in the order given, one inner list for each call, so a test can tell
    // both how often rows were asked for and from which controls.
    void prepare(const std::vector<StoryControl>& controls) override {
        std::vector<std::string> names;
        for (const auto& control : controls)
            names.push_back(control.name);
        prepared.push_back(names);
    }
    // Records the flag and leaves the row counts alone; those change just when a test sets them.
    void removeAll(bool preservingVisible) override { removals.push_back(preservingVisible); }
    std::size_t rowCount() const override { return rows; }
    std::size_t pendingCount() const override { return pending; }
};

TEST_F(PreviewResourceCountsTest, InspectorRowsAreWarmedAtRestCountedAndLetGoUnderPressureOrInTheBackground) {
    RecordingRowWarmer warmer;
    warmer.rows = 7;
    warmer.pending = 3;
    core->setInspectorRowWarmer(&warmer);
    auto counts = previewResourceCounts(*core, 16 * kGibibyte);
    EXPECT_EQ(counts["nativeInspectorRows"], 7);
    EXPECT_EQ(counts["pendingInspectorRows"], 3);

    auto id = add(storyNode("Button", 10, 10));
    StoryControlMetadata metadata;
    StoryControl label, size;
    label.id = label.name = "label";
    size.id = size.name = "size";
    metadata.args = {label, size};
    core->storyControlsCache().store(id, metadata);
    EXPECT_EQ(warmer.prepared, (std::vector<std::vector<std::string>>{{"label", "size"}}));

    // A reading that arrives while the camera moves builds nothing.
    core->scheduleComponentDetailRefresh(true);
    // With one control fewer the reading differs from the stored one, so the missing build cannot
    // be put down to an unchanged reading.
    metadata.args.pop_back();
    core->storyControlsCache().store(id, metadata);
    EXPECT_EQ(warmer.prepared.size(), 1u) << "nothing built while the canvas moves";

    MemoryPressureMonitor monitor(queue);
    core->setMemoryPressureMonitor(&monitor);
    core->reload();
    monitor.report(MemoryPressureLevel::warning);
    queue.runPending();
    EXPECT_EQ(warmer.removals, std::vector<bool>{true}) << "visible rows stay under pressure";
    queue.advance(1s);
    metadata.args.clear();
    core->storyControlsCache().store(id, metadata);
    EXPECT_EQ(warmer.prepared.size(), 1u) << "nothing built under memory pressure";

    core->setApplicationActive(false, 3s);
    queue.advance(3s);
    // The list keeps growing through the test: the first entry comes from the memory warning, the
    // second from the end of the background grace period.
    EXPECT_EQ(warmer.removals, (std::vector<bool>{true, true})) << "the background keeps visible rows";
    // The warmer is local to this test while the core belongs to the fixture and outlives it, so
    // the core must let go of the pointer before the test returns.
    core->setInspectorRowWarmer(nullptr);
}

TEST_F(PreviewResourceCountsTest, ReportsCacheAndStillSizesInWholeUnits) {
    auto id = add(webNode("Site", 10, 10, 300, 200));
    // Sizes are rounded down: 1500 bytes are about 1.46 KiB and count as 1, and a still one byte
    // short of 3 MiB counts as 2.
    core->componentHTMLCache().insert(std::string(1500, 'x'), id, "key");
    core->setStillView(id, std::make_shared<SizedStillView>(3 * 1024 * 1024 - 1));
    // A reading without any controls is still an entry in the metadata cache.
    core->storyControlsCache().store(id, StoryControlMetadata::empty());
    auto counts = previewResourceCounts(*core, 16 * kGibibyte);
    EXPECT_EQ(counts["componentMetadataCacheEntries"], 1);
    EXPECT_EQ(counts["cachedHTMLComponents"], 1);
    EXPECT_EQ(counts["cachedHTMLKiB"], 1);
    EXPECT_EQ(counts["thumbnailPixelMiB"], 2);
}

TEST_F(PreviewResourceCountsTest, AVisibleComponentWithoutAStillImageIsACoverageGap) {
    auto id = add(storyNode("Button", 10, 10, 300, 200));
    // Lies far outside the visible area and has no still either, so a count of 1 shows that
    // components out of view are not taken for gaps.
    add(storyNode("Far away", 90'000, 90'000, 300, 200));
    EXPECT_EQ(previewResourceCounts(*core, 16 * kGibibyte)["missingVisibleComponentImages"], 1);
    auto still = std::make_shared<FakeStillView>();
    still->image = std::make_shared<FakeImage>();
    core->setStillView(id, still);
    EXPECT_EQ(previewResourceCounts(*core, 16 * kGibibyte)["missingVisibleComponentImages"], 0);
}

TEST_F(PreviewResourceCountsTest, PublishesOnlyMarkupCapturedForWhatTheStillShows) {
    auto elsewhere = add(storyNode("On the first page"));
    model.addPage();
    auto changed = add(storyNode("Edited since"));
    auto uncaptured = add(storyNode("Never captured"));
    // Markup is published when its cache key equals the item's thumbnail key. That holds for the
    // first item, although another page has been added since; the second has markup under "old"
    // while its key is "new", and the third has a key but no markup.
    core->thumbnailKeys()[elsewhere] = "first";
    core->thumbnailKeys()[changed] = "new";
    core->thumbnailKeys()[uncaptured] = "any";
    core->componentHTMLCache().insert("<p>first</p>", elsewhere, "first");
    core->componentHTMLCache().insert("<p>stale</p>", changed, "old");

    auto published = pausedHTMLForPublishing(*core);
    EXPECT_EQ(published, (std::map<Uuid, std::string>{{elsewhere, "<p>first</p>"}}));
}

} // namespace
} // namespace morvex::test
