#include "document/CanvasNodeAccessors.h"
#include "tests/canvas/CanvasCoreFixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>

namespace morvex::test {
namespace {

using namespace std::chrono_literals;

class CanvasReconcileTest : public CanvasCoreTest {
  protected:
    // Moves the camera as a discrete camera change does: at once, without deferring.
    void look(const CanvasCamera& camera) {
        core->setCamera(camera);
        core->syncArtboardFrames(false);
        queue.runPending();
    }
    FakeStillView& still(const Uuid& id) { return static_cast<FakeStillView&>(*core->thumbnails().at(id)); }
    // A capture of the item's mounted view arrives with an image of this size.
    void deliverSized(const Uuid& id, int pixels) {
        view(id).callbacks.onThumbnailReady(std::make_shared<FakeImage>(pixels));
        queue.runPending();
    }
    // The item's worker finishes a capture taken at the limit the canvas gave
    // it, of a page that drew `pixels` on its longer side.
    void deliverCapture(const Uuid& id, int pixels) {
        view(id).lastCaptureLimit = view(id).snapshotPixelLimit();
        deliverSized(id, pixels);
    }
    // The detail pass runs once the camera has settled; answers whether it
    // asked for the item to be captured again.
    bool detailPassRecaptures(const Uuid& id) {
        core->scheduleComponentDetailRefresh(false);
        queue.advance(1s);
        return core->componentRefreshIDs().contains(id);
    }
    // Every item of the page is live or shows its still; none is blank.
    void expectNothingBlank() {
        for (const auto& item : model.items()) {
            auto found = core->thumbnails().find(item.id);
            bool stillShown = found != core->thumbnails().end() && !found->second->isHidden();
            EXPECT_TRUE(mounted(item.id) || stillShown) << "blank: " << item.title;
        }
    }
};

TEST_F(CanvasReconcileTest, AHugeCanvasKeepsOnlyAHandfulLive) {
    surface.size = {1440, 900};
    CanvasEditSnapshot page = model.snapshot();
    for (int i = 0; i < 350; ++i) {
        double x = (i % 25) * 450, y = (i / 25) * 950;
        page.nodes.push_back(i < 300 ? storyNode("story " + std::to_string(i), x, y, 390, 844)
                                     : htmlNode("frame " + std::to_string(i), x, y, 390, 844));
    }
    model.restoreSnapshot(page);
    struct Step {
        const char* name;
        CanvasCamera camera;
    };
    const Step steps[] = {
        {"start", CanvasCamera{}},
        {"panned right", {0.85, {-4000, 90}}},
        {"among the frames", {1, {-2000, -12000}}},
        {"zoomed out over everything", {0.1, {20, 20}}},
        {"zoomed in", {2, {-300, -300}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        core->setCamera(step.camera);
        queue.advance(1s);
        core->reload();
        EXPECT_EQ(core->thumbnails().size(), 350u) << "every story and frame has a still";
        // Besides the live and the warm ones, at 16 GiB up to four frames are
        // captured while nothing is live, and one component renders its still.
        std::size_t allowed = core->viewportLiveFrameIDs().size() + core->retainedComponentIDs().size() + 5;
        EXPECT_LE(core->artboards().size(), allowed);
        EXPECT_LE(core->artboards().size(), 16u);
        EXPECT_LE(core->viewportLiveFrameIDs().size(), 12u);
        std::size_t liveFrames = 0;
        const auto items = model.items();
        for (const auto& id : core->viewportLiveFrameIDs())
            if (htmlContent(*std::find_if(items.begin(), items.end(),
                                          [&](const CanvasNode& item) { return item.id == id; })))
                ++liveFrames;
        EXPECT_LE(liveFrames, 4u) << "the HTML detail budget";
        expectNothingBlank();
    }
}

TEST_F(CanvasReconcileTest, ItemsNeededLiveAreNeverStills) {
    // The single selected item is the selection's last in the document.
    Uuid alsoSelected = add(htmlNode("frame in a selection", 5800, 0));
    Uuid story = add(storyNode("selected story", 5200, 0));
    Uuid frame = add(htmlNode("selected frame", 5000, 0));
    Uuid playing = add(storyNode("playing", 5400, 0));
    Uuid leased = add(storyNode("leased", 5600, 0));
    Uuid commented = add(storyNode("commented", 0, 0));
    Uuid busy = add(storyNode("busy", 200, 0));
    Uuid plain = add(storyNode("plain", 6000, 0));
    model.addComment(commented, {10, 10}, "look");
    view(busy).owns = true;
    model.setNodeWorldFrame(busy, {6200, 0, 100, 100});
    core->setCanvasSelection({story, alsoSelected, frame});
    ASSERT_EQ(core->selectedID(), frame);
    EXPECT_TRUE(mounted(frame)) << "the single selected frame runs live";
    // Playing takes the selection: the frame is one of a selection from here on.
    core->setPlayingItem(playing);
    core->componentCaptureLeases()[leased] = 1;
    // The frame in a selection has its image, so nothing else keeps it live.
    still(alsoSelected).image = std::make_shared<FakeImage>();
    look({1, {-2000, 0}});
    look(CanvasCamera{});
    core->reload();
    for (const auto& id : {story, playing, leased, commented, busy}) {
        EXPECT_FALSE(core->rasterizedFrameIDs().contains(id));
        EXPECT_TRUE(mounted(id));
    }
    EXPECT_TRUE(core->rasterizedFrameIDs().contains(alsoSelected))
        << "an HTML frame is kept only as the single selection";
    EXPECT_TRUE(core->thumbnails().contains(plain));
}

TEST_F(CanvasReconcileTest, AStillOffersTheLiveFrameMenuOnceSelectingMakesItLive) {
    Uuid far = add(htmlNode("far away", 9000, 0));
    still(far).image = std::make_shared<FakeImage>();
    look(CanvasCamera{});
    core->reload();
    ASSERT_FALSE(mounted(far)) << "off screen with its image, the item is a still";
    auto shown = core->thumbnails().at(far);

    auto entries = shown->onMenu();
    EXPECT_EQ(core->selectedID(), far) << "the menu is the selected item's";
    ASSERT_TRUE(mounted(far)) << "the selected item runs live";
    EXPECT_EQ(entries, view(far).menu);
    shown->onMenuAction(FrameMenuAction::duplicate);
    EXPECT_EQ(view(far).performed, std::vector<FrameMenuAction>{FrameMenuAction::duplicate});

    // With no live view behind it the still offers no menu, and a press is its own.
    model.remove({far});
    core->reload();
    EXPECT_TRUE(shown->onMenu().empty());
}

TEST_F(CanvasReconcileTest, RetiredWebViewsGoToTheirPoolAndComeBack) {
    Uuid frame = add(htmlNode("frame"));
    deliverThumbnail(frame);
    std::shared_ptr<PooledWebView> webView = view(frame).webView;
    look({0.85, {-20000, 90}});
    ASSERT_FALSE(mounted(frame));
    EXPECT_EQ(core->recycledPreviewWebViewCount(), 1u);
    EXPECT_EQ(core->recycledBrowserLimit(), 1) << "16 GiB with nothing live";

    look(CanvasCamera{});
    ASSERT_TRUE(mounted(frame));
    EXPECT_EQ(view(frame).setup.reusingWebView, webView) << "the pooled web view is reused";
    EXPECT_EQ(core->recycledPreviewWebViewCount(), 0u);

    MemoryPressureMonitor monitor(queue);
    core->setMemoryPressureMonitor(&monitor);
    core->reload();
    monitor.report(MemoryPressureLevel::warning);
    look({0.85, {-20000, 90}});
    EXPECT_FALSE(mounted(frame));
    EXPECT_EQ(core->recycledPreviewWebViewCount(), 0u) << "nothing is pooled under pressure";
}

TEST_F(CanvasReconcileTest, ComponentsShownFromMarkupUseTheStaticPoolOnly) {
    enableComponentPreviews();
    Uuid runtime = add(storyNode("runtime", 5000, 0));
    ASSERT_TRUE(mounted(runtime)) << "rendering its first still";
    view(runtime).shownPresentation.phase = FramePresentation::Phase::loading;
    deliverThumbnail(runtime);
    EXPECT_FALSE(mounted(runtime));
    EXPECT_EQ(core->recycledPreviewWebViewCount() + core->recycledStaticWebViewCount(), 0u)
        << "a component's own page ran in storage of its own";

    Uuid markup = add(storyNode("markup"));
    core->componentHTMLCache().insert("<p>captured</p>", markup, core->thumbnailKeys().at(markup));
    core->reload();
    ASSERT_TRUE(mounted(markup));
    EXPECT_EQ(view(markup).setup.staticHTML, "<p>captured</p>");
    deliverThumbnail(markup);
    view(markup).shownPresentation = {FramePresentation::Phase::loading,
                                      FramePresentation::Surface::cachedHTML};
    look({0.85, {-20000, 90}});
    EXPECT_FALSE(mounted(markup));
    EXPECT_EQ(core->recycledStaticWebViewCount(), 1u);
}

TEST_F(CanvasReconcileTest, AChangedKeyInvalidatesFramesAndMarksComponents) {
    Uuid frame = add(htmlNode("frame", 5000, 0, 390, 300));
    Uuid story = add(storyNode("story", 5600, 0, 390, 300));
    auto frameImage = std::make_shared<FakeImage>(), storyImage = std::make_shared<FakeImage>();
    still(frame).image = frameImage;
    still(frame).capturedPixelLimit = 768;
    still(story).image = storyImage;
    core->componentHTMLCache().insert("<p>x</p>", story, core->thumbnailKeys().at(story));
    core->componentRetries()[story].recordFailure(queue.now());
    core->reload();
    ASSERT_EQ(still(frame).image, frameImage) << "an unchanged key keeps the image";

    std::string storyKey = core->thumbnailKeys().at(story), frameKey = core->thumbnailKeys().at(frame);
    model.setCanvasGlobals({{"theme", "dark"}});
    EXPECT_NE(core->thumbnailKeys().at(story), storyKey) << "globals belong to a component's key";
    EXPECT_EQ(core->thumbnailKeys().at(frame), frameKey) << "but not to a frame's";

    model.setNodeWorldFrame(frame, {5000, 0, 391, 300});
    model.setNodeWorldFrame(story, {5600, 0, 391, 300});
    EXPECT_EQ(still(frame).image, nullptr);
    EXPECT_EQ(still(frame).capturedPixelLimit, 0);
    EXPECT_EQ(still(frame).placeholder, "Preparing preview…");
    EXPECT_EQ(still(story).image, storyImage) << "a component keeps its old image until a new one comes";
    EXPECT_TRUE(core->componentRefreshIDs().contains(story));
    EXPECT_FALSE(core->componentHTMLCache().contains(story));
    EXPECT_FALSE(core->componentRetries().contains(story));

    model.remove({frame});
    EXPECT_FALSE(core->thumbnails().contains(frame));
    EXPECT_FALSE(core->thumbnailKeys().contains(frame));
    EXPECT_NE(std::ranges::find(surface.forgottenPictureSizes, std::optional<Uuid>(frame)),
              surface.forgottenPictureSizes.end())
        << "what was read of its stored picture goes with the still";
}

TEST_F(CanvasReconcileTest, NewStillsStartFromTheLastGoodPictureOfComponentsOnly) {
    CanvasNode story = storyNode("story", 5000, 0), frame = htmlNode("frame", 5200, 0);
    surface.storedSnapshots[story.id] = 1200;
    surface.storedSnapshots[frame.id] = 1200;
    add(story);
    add(frame);
    EXPECT_NE(still(story.id).image, nullptr);
    EXPECT_EQ(still(story.id).imageMaximumPixelDimension(), 640) << "within the off-screen limit";
    EXPECT_EQ(still(frame.id).image, nullptr);
    EXPECT_FALSE(core->thumbnails().contains(add(webNode("web", 5400, 0))));
    EXPECT_FALSE(core->thumbnails().contains(add(textLayer("text", 5600, 0))));
}

TEST_F(CanvasReconcileTest, AnotherDocumentStartsFromEmptyCaches) {
    Uuid story = add(storyNode("story", 5000, 0));
    core->componentHTMLCache().insert("<p>x</p>", story, core->thumbnailKeys().at(story));
    core->componentRetries()[story].recordFailure(queue.now());
    core->reload();
    ASSERT_GT(queue.pendingCount(), 0u) << "the retry timer";

    MorvexDocument other;
    other.id = Uuid::random();
    model.restoreSessionDocument(other, std::nullopt, false);
    EXPECT_TRUE(core->thumbnails().empty());
    EXPECT_TRUE(core->thumbnailKeys().empty());
    EXPECT_EQ(core->componentHTMLCache().byteCount(), 0u);
    EXPECT_TRUE(core->componentRetries().empty());
    EXPECT_EQ(core->recycledPreviewWebViewCount(), 0u);
    EXPECT_NE(std::ranges::find(surface.forgottenPictureSizes, std::optional<Uuid>()),
              surface.forgottenPictureSizes.end());
}

TEST_F(CanvasReconcileTest, MemoryPressureShrinksDistantStillsAndCalmsDown) {
    MemoryPressureMonitor monitor(queue, 30s);
    core->setMemoryPressureMonitor(&monitor);
    Uuid near = add(htmlNode("near"));
    Uuid far = add(htmlNode("far", 5000, 0));
    for (const auto& id : {near, far}) {
        still(id).limit = 2000;
        still(id).setImage(std::make_shared<FakeImage>(1200));
        still(id).capturedPixelLimit = 1200;
    }
    struct Case {
        MemoryPressureLevel level;
        double shrunk;
    };
    for (auto c : {Case{MemoryPressureLevel::warning, 320}, Case{MemoryPressureLevel::critical, 160}}) {
        SCOPED_TRACE(c.shrunk);
        monitor.report(c.level);
        EXPECT_TRUE(core->componentMemoryPressure());
        EXPECT_EQ(still(far).imageMaximumPixelDimension(), c.shrunk);
        EXPECT_EQ(still(far).capturedPixelLimit, c.shrunk);
        EXPECT_EQ(still(near).imageMaximumPixelDimension(), 1200) << "what is on screen keeps its detail";
        EXPECT_TRUE(core->retainedComponentIDs().empty());
    }
    queue.advance(30s);
    EXPECT_FALSE(core->componentMemoryPressure()) << "the pressure calms down without a normal event";
}

TEST_F(CanvasReconcileTest, DistantStillsLoseDetailOneAtATimeUntilWithinBudget) {
    // Four stills of 4000 pixels (64,000,000 bytes each) against 128 MiB.
    Uuid a = add(storyNode("a", 5000, 0));
    Uuid b = add(storyNode("b", 5200, 0));
    Uuid c = add(storyNode("c", 5400, 0));
    Uuid selected = add(storyNode("selected", 5600, 0));
    core->select(selected, false);
    for (const auto& id : {a, b, c, selected}) {
        still(id).image = std::make_shared<FakeImage>();
        still(id).imagePixels = 4000;
    }
    core->scheduleComponentDetailRefresh(false);
    queue.advance(2s);
    EXPECT_EQ(still(a).imageMaximumPixelDimension(), 640) << "never used: trimmed first";
    EXPECT_EQ(still(b).imageMaximumPixelDimension(), 640) << "then the next in the document";
    EXPECT_EQ(still(c).imageMaximumPixelDimension(), 4000) << "within budget now";
    EXPECT_EQ(still(selected).imageMaximumPixelDimension(), 4000) << "the selection is protected";
}

// Forty far frames with 2000-pixel stills (16,000,000 bytes each) and one
// on screen, against the 128 MiB of a 16 GiB machine.
class StillBudgetTest : public CanvasReconcileTest {
  protected:
    StillBudgetTest() {
        onScreen = add(htmlNode("on screen", 0, 0, 400, 300));
        for (int i = 0; i < 40; ++i)
            far.push_back(add(htmlNode("far " + std::to_string(i), 10000 + i * 500, 0, 400, 300)));
        for (const auto& item : model.items()) {
            still(item.id).limit = 2000;
            still(item.id).setImage(std::make_shared<FakeImage>(2000));
            still(item.id).capturedPixelLimit = 2000;
        }
    }
    // Writes are answered, and the checks they start run, until none is left.
    void settleSpills() {
        core->reload();
        for (int round = 0; round < 100 && !surface.pendingSpills.empty(); ++round) {
            surface.answerSpills();
            queue.runPending();
        }
    }
    std::size_t stillBytes() {
        std::size_t total = 0;
        for (const auto& [id, view] : core->thumbnails())
            total += view->pixelBytes();
        return total;
    }

    Uuid onScreen;
    std::vector<Uuid> far;
};

TEST_F(StillBudgetTest, FarStillsWaitOnDiskUntilTheyComeNear) {
    settleSpills();
    EXPECT_LE(stillBytes(), 128u << 20);
    EXPECT_EQ(core->spilledStillCount(), 34u) << "down to seven eighths of the budget, farthest first";
    EXPECT_FALSE(still(far.back()).storedImage());
    EXPECT_TRUE(still(far.front()).storedImage()) << "the nearest far stills stay";
    EXPECT_TRUE(still(onScreen).storedImage());
    for (const auto& id : far)
        EXPECT_FALSE(mounted(id)) << "a picture on disk is not captured again";

    // Coming near, the picture comes back at the still's own limit (on screen
    // at zoom 1: 400 points × 2 × 1.25).
    look({1, {-(10000 + 39 * 500.0), 0}});
    EXPECT_EQ(still(far.back()).imageMaximumPixelDimension(), 1000);
    EXPECT_EQ(still(far.back()).spilledPixelDimension, 0);
    EXPECT_TRUE(surface.spilledPictures.contains(far.back())) << "kept while the still shows that picture";

    // Another size is another picture: the copy on disk goes.
    Uuid changed = far[30];
    ASSERT_FALSE(still(changed).storedImage());
    model.setNodeWorldFrame(changed, {10000 + 30 * 500.0, 0, 401, 300});
    queue.runPending();
    EXPECT_FALSE(surface.spilledPictures.contains(changed));
    EXPECT_EQ(still(changed).spilledPixelDimension, 0);
}

TEST_F(StillBudgetTest, WithoutADiskFarStillsShrinkInstead) {
    surface.keepsSpills = false;
    settleSpills();
    EXPECT_LE(stillBytes(), 128u << 20);
    EXPECT_EQ(core->spilledStillCount(), 0u);
    EXPECT_EQ(still(far.back()).imageMaximumPixelDimension(), 96);
    EXPECT_EQ(still(onScreen).imageMaximumPixelDimension(), 2000);
}

// Off screen a story's still wants 640 pixels. A capture keeps the pixels
// its page drew, so a small page's picture stays smaller than that.
TEST_F(CanvasReconcileTest, AStoryIsCapturedAgainOnlyWhenItsStillWantsMoreThanItWasCapturedFor) {
    struct Case {
        const char* name;
        int pagePixels;
        // The trim pass lowers the still to this after the capture; 0 for none.
        double trimmedTo;
        bool recaptured;
    };
    const Case cases[] = {
        {"a small page keeps what it drew", 400, 0, false},
        {"a large page shrunk to the limit", 1000, 0, false},
        {"a small page under a lower trim", 400, 320, true},
        {"a large page trimmed below the limit", 1000, 320, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Uuid story = add(storyNode(c.name, 5000, 0));
        deliverCapture(story, c.pagePixels);
        ASSERT_FALSE(core->componentRefreshIDs().contains(story));
        if (c.trimmedTo > 0) still(story).limitPixelDimension(c.trimmedTo);
        EXPECT_EQ(detailPassRecaptures(story), c.recaptured);
        if (!c.recaptured) {
            EXPECT_FALSE(detailPassRecaptures(story)) << "nor at the next pass, while nothing moved";
        }
        // One story captures at a time: the next case's needs this one gone.
        model.remove({story});
        queue.runPending();
    }
}

// A picture from disk says nothing of what it was captured for: it counts as
// captured for its own size, so a small one is captured once, and the
// capture, no larger, is then kept.
TEST_F(CanvasReconcileTest, ASmallStoredPictureIsCapturedOnceNotOverAndOver) {
    CanvasNode story = storyNode("small page", 5000, 0);
    surface.storedSnapshots[story.id] = 400;
    add(story);
    ASSERT_EQ(still(story.id).imageMaximumPixelDimension(), 400);
    EXPECT_TRUE(detailPassRecaptures(story.id));
    deliverCapture(story.id, 400);
    std::size_t loads = surface.snapshotLoads.size();
    EXPECT_FALSE(detailPassRecaptures(story.id));
    EXPECT_FALSE(detailPassRecaptures(story.id));
    EXPECT_EQ(surface.snapshotLoads.size(), loads) << "nor is the stored picture read again";
}

TEST_F(CanvasReconcileTest, SettledDetailSharpensFromDiskBeforeItRecaptures) {
    Uuid small = add(storyNode("small", 5000, 0));
    deliverSized(small, 500);
    Uuid fine = add(storyNode("fine", 5200, 0));
    deliverSized(fine, 600);
    ASSERT_FALSE(core->componentRefreshIDs().contains(small));
    ASSERT_FALSE(core->componentRefreshIDs().contains(fine));
    look({0.5, {0, 0}});
    core->scheduleComponentDetailRefresh(false);
    queue.advance(1s);
    EXPECT_TRUE(core->componentRefreshIDs().contains(small)) << "500 is under 0.9 × 640";
    EXPECT_FALSE(core->componentRefreshIDs().contains(fine));

    // Zoomed out below 0.2 a visible story is a still that disk may sharpen
    // but no capture does.
    Uuid wide = add(storyNode("wide", 0, 0, 1000, 600));
    view(wide).shownPresentation.phase = FramePresentation::Phase::loading; // so it is not kept warm
    look({0.15, {0, 0}});
    surface.storedSnapshots[wide] = 2400;
    still(wide).setImage(std::make_shared<FakeImage>(800));
    core->componentRetries().clear();
    core->scheduleComponentDetailRefresh(false);
    queue.advance(1s);
    // 150 × 116 on screen: 375 pixels raised to 960.
    EXPECT_EQ(still(wide).imageMaximumPixelDimension(), 960);
    EXPECT_EQ(surface.snapshotLoads.back(), std::make_pair(wide, 960));
}

TEST_F(CanvasReconcileTest, ManyStoriesOnScreenZoomedOutKeepWhatTheScreenShowsAndSharpenFromDisk) {
    // Sixty stories at zoom 0.1, each with a 2000-pixel picture (in memory and
    // on disk): 960 MB of stills against a 128 MiB budget.
    CanvasEditSnapshot page = model.snapshot();
    for (int i = 0; i < 60; ++i)
        page.nodes.push_back(
            storyNode("story " + std::to_string(i), (i % 10) * 450, (i / 10) * 950, 390, 844));
    std::size_t batches = surface.snapshotBatches, loads = surface.snapshotLoads.size();
    model.restoreSnapshot(page);
    EXPECT_EQ(surface.snapshotBatches, batches + 1) << "sixty new stills ask the store once";
    EXPECT_EQ(surface.snapshotLoads.size(), loads + 60);
    look({0.1, {0, 0}});
    std::vector<Uuid> stories;
    for (const auto& item : model.items()) {
        stories.push_back(item.id);
        still(item.id).setImage(std::make_shared<FakeImage>(2000));
        surface.storedSnapshots[item.id] = 2000;
    }
    core->reload();
    std::size_t total = 0;
    for (const auto& id : stories) {
        total += still(id).pixelBytes();
        // 84 points tall on screen at two pixels a point, and a quarter more.
        EXPECT_GE(still(id).imageMaximumPixelDimension(), 211);
    }
    EXPECT_LE(total, PreviewBudget::current().thumbnailBytes / 2) << "on-screen stills share half the budget";

    // Closer, with one story on screen, its picture on disk comes back at the
    // roomy detail again (the last story at zoom 0.15: 127 points tall, 317
    // pixels raised to 960).
    Uuid last = stories.back();
    look({0.15, {-4050 * 0.15, -4750 * 0.15}});
    core->scheduleComponentDetailRefresh(false);
    queue.advance(1s);
    EXPECT_EQ(still(last).imageMaximumPixelDimension(), 960);
    EXPECT_EQ(surface.snapshotLoads.back(), std::make_pair(last, 960));
}

TEST_F(CanvasReconcileTest, RequestsCoalesceAndWaitForTheCameraToSettle) {
    add(storyNode("a"));
    core->performance().start();
    std::size_t before = passCount();
    core->scheduleThumbnailReconcile();
    core->scheduleThumbnailReconcile();
    queue.runPending();
    EXPECT_EQ(passCount(), before + 1);

    ScrollInput pan;
    pan.dx = 10;
    core->scrollWheel(pan);
    ASSERT_TRUE(core->viewportReconcilePending());
    queue.advance(100ms);
    before = passCount();
    core->scheduleThumbnailReconcile();
    queue.runPending();
    EXPECT_EQ(passCount(), before) << "the camera is still moving";
    queue.advance(1s);
    EXPECT_EQ(passCount(), before + 1) << "one reload once it settled";
}

TEST_F(CanvasReconcileTest, FailedComponentsAreRetriedOnlyWhenTheirTimeComes) {
    Uuid story = add(storyNode("story", 5000, 0));
    ASSERT_TRUE(mounted(story)) << "rendering its first still";
    view(story).callbacks.onThumbnailReady(nullptr);
    queue.runPending();
    EXPECT_FALSE(mounted(story)) << "its retry lies 10 s ahead";
    queue.advance(9s);
    EXPECT_FALSE(mounted(story));
    queue.advance(3s);
    EXPECT_TRUE(mounted(story)) << "the retry timer looked again";

    for (int failure = 0; failure < 3; ++failure) {
        core->componentRetries()[story].recordFailure(queue.now());
        queue.advance(25s);
    }
    core->reload();
    EXPECT_FALSE(mounted(story)) << "three failures: no more attempts";
}

// On a page of 100,000 items a pass that makes every still again held the
// window for over a second; a capture's outcome changes which items run live,
// not what a still shows.
TEST_F(CanvasReconcileTest, ACaptureComingBackDecidesTheLiveItemsAgainWithoutRemakingTheStills) {
    Uuid bystander = add(storyNode("bystander", 0, 0));
    Uuid story = add(storyNode("story", 5000, 0));
    struct Case {
        const char* name;
        std::function<void()> trigger;
    };
    const Case cases[] = {
        {"a failed capture's retry",
         [&] {
             view(story).callbacks.onThumbnailReady(nullptr);
             queue.runPending();
             ASSERT_FALSE(mounted(story)) << "its retry lies 10 s ahead";
             queue.advance(12s);
         }},
        {"a preview reset", [&] { core->clearPreviewSnapshot(story); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core->componentRetries().clear();
        core->reload();
        ASSERT_TRUE(mounted(story)) << "rendering its first still";
        still(bystander).title = "as the still was made";
        core->performance().start();
        c.trigger();
        queue.runPending();
        EXPECT_TRUE(mounted(story)) << "rendered again";
        const auto& samples = core->performance().samples();
        EXPECT_FALSE(samples.contains("reload")) << "no pass over every still";
        EXPECT_TRUE(samples.contains("thumbnailReconcile"));
        EXPECT_EQ(still(bystander).title, "as the still was made") << "an unchanged still is left alone";
        core->performance().stop();
    }

    // Moved meanwhile, the stills are worked out again for the new view by
    // the same request; what they show has not changed, so nor does their chrome.
    still(bystander).limit = 1;
    core->setCamera({0.5, {10, 10}});
    core->performance().start();
    core->scheduleThumbnailReconcile();
    queue.runPending();
    EXPECT_TRUE(core->performance().samples().contains("reload"));
    EXPECT_NE(still(bystander).limit, 1) << "its limit is worked out for the new zoom";
    EXPECT_EQ(still(bystander).title, "as the still was made");
}

TEST_F(CanvasReconcileTest, AStillWhoseItemChangedIsMadeAgainWhereverTheCameraIs) {
    Uuid story = add(storyNode("before", 0, 0));
    Uuid other = add(storyNode("other", 600, 0));
    core->reload();
    // The same page again, as an opening of the same file gives it: nothing to make again.
    model.setItems(model.items());
    core->reload();
    EXPECT_EQ(still(story).title, "before");

    for (bool cameraMoves : {false, true}) {
        std::string key = core->thumbnailKeys().at(story), otherKey = core->thumbnailKeys().at(other);
        // The item changes, and maybe the camera moves in the same go: neither
        // may let the pass take the still's old key for right.
        auto items = model.items();
        items.front().title = cameraMoves ? "after the move" : "after";
        items.front().width += 40;
        model.setItems(items);
        if (cameraMoves) core->setCamera({0.5, {10, 10}});
        core->reload();
        EXPECT_EQ(still(story).title, items.front().title);
        EXPECT_NE(core->thumbnailKeys().at(story), key);
        EXPECT_EQ(core->thumbnailKeys().at(other), otherKey) << "the item left alone keeps its key";
    }
}

TEST_F(CanvasReconcileTest, RecentlyUsedComponentsStayWarmWithinTheirTier) {
    std::vector<Uuid> runtime;
    for (int i = 0; i < 3; ++i)
        runtime.push_back(add(storyNode("runtime", i * 150, 0)));
    look({0.85, {-20000, 90}});
    EXPECT_EQ(core->retainedComponentIDs().size(), 2u) << "at most two run their own page off screen";
    for (const auto& id : core->retainedComponentIDs())
        EXPECT_TRUE(mounted(id));

    enableComponentPreviews();
    std::vector<Uuid> markup;
    for (int i = 0; i < 10; ++i)
        markup.push_back(add(storyNode("markup", 2000 + i * 110, 0)));
    for (const auto& id : markup)
        core->componentHTMLCache().insert("<p>captured</p>", id, core->thumbnailKeys().at(id));
    look({0.85, {-1600, 90}});
    for (const auto& id : markup) {
        ASSERT_TRUE(mounted(id));
        view(id).shownPresentation = {FramePresentation::Phase::ready,
                                      FramePresentation::Surface::cachedHTML};
    }
    look({0.85, {-40000, 90}});
    std::size_t warmMarkup = 0;
    for (const auto& id : markup)
        warmMarkup += core->retainedComponentIDs().contains(id);
    EXPECT_EQ(warmMarkup, 6u) << "six shown from captured markup at 16 GiB";

    MemoryPressureMonitor monitor(queue);
    core->setMemoryPressureMonitor(&monitor);
    core->reload();
    monitor.report(MemoryPressureLevel::warning);
    EXPECT_TRUE(core->retainedComponentIDs().empty()) << "none under pressure";
}

TEST_F(CanvasReconcileTest, FramesAreCapturedAroundTheViewAndThenTheCanvasRests) {
    // Two frames on screen, one just past its edge, two far off.
    std::vector<Uuid> near{add(htmlNode("on screen", 0, 0)), add(htmlNode("beside it", 300, 0)),
                           add(htmlNode("just past the edge", 1050, 0))};
    std::vector<Uuid> far{add(htmlNode("far", 9000, 0)), add(htmlNode("farther", 9000, 5000))};
    look(CanvasCamera{});
    core->reload();
    std::set<Uuid> captured;
    // Each capture that ends lets the next one start, till none is left.
    for (int turn = 0; turn < 10; ++turn) {
        std::vector<Uuid> capturing;
        for (const auto& [id, view] : core->artboards())
            if (!captured.contains(id)) capturing.push_back(id);
        for (const auto& id : capturing) {
            captured.insert(id);
            deliverThumbnail(id);
        }
    }
    EXPECT_EQ(captured, std::set<Uuid>(near.begin(), near.end()));
    expectNothingBlank();

    core->performance().start();
    queue.advance(10s);
    EXPECT_EQ(passCount(), 0u) << "with every still near the view made, nothing runs";
    EXPECT_FALSE(mounted(far[0]) || mounted(far[1]));

    // Panned there, as a drag moves the camera; the pass follows once it settles.
    core->setCamera({1, {-8800, 0}});
    core->syncArtboardFrames(true);
    queue.advance(1s);
    EXPECT_TRUE(mounted(far[0])) << "a frame the camera came near is captured";
    EXPECT_FALSE(mounted(far[1]));
}

TEST_F(CanvasReconcileTest, OnALargePageACaptureThatEndsStartsTheNextWithoutAPass) {
    // A row of frames on screen and a page of them far below, more than a pass makes stills for at once.
    std::vector<CanvasNode> items;
    for (int i = 0; i < 1500; ++i)
        items.push_back(
            htmlNode("Frame " + std::to_string(i), (i % 10) * 110.0, i < 10 ? 0 : 10'000.0 + i * 110));
    model.setItems(items);
    look(CanvasCamera{});
    core->reload();
    queue.advance(1s);
    const std::vector<CanvasNode>& page = *core->pageItems();
    auto capturing = [&] {
        std::vector<Uuid> ids;
        for (const auto& [id, view] : core->artboards())
            if (!core->viewportLiveFrameIDs().contains(id)) ids.push_back(id);
        return ids;
    };
    ASSERT_FALSE(capturing().empty());

    core->performance().start();
    int listings = surface.subviewListings;
    std::size_t indexed = core->pageIndexBuilds();
    std::set<Uuid> captured;
    for (int turn = 0; turn < 20 && !capturing().empty(); ++turn) {
        Uuid id = capturing().front();
        captured.insert(id);
        deliverThumbnail(id);
        EXPECT_TRUE(core->rasterizedFrameIDs().contains(id)) << "a captured frame shows its still";
        EXPECT_FALSE(core->thumbnails().at(id)->isHidden());
        for (const auto& next : capturing()) {
            // The next capture's view stands where its still does in the page's order.
            auto children = surface.itemChildren();
            auto still = std::find(children.begin(), children.end(), core->thumbnails().at(next).get());
            ASSERT_NE(still, children.end());
            ASSERT_NE(std::next(still), children.end());
            EXPECT_EQ(*std::next(still), core->artboards().at(next).get());
        }
    }
    EXPECT_EQ(passCount(), 0u) << "no capture walked the whole page";
    EXPECT_EQ(surface.subviewListings, listings) << "nor copied the canvas's children to find its still";
    EXPECT_LE(core->pageIndexBuilds(), indexed + 1) << "nor looked its item up through the page";
    EXPECT_TRUE(capturing().empty());
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(core->viewportLiveFrameIDs().contains(page[i].id) || captured.contains(page[i].id))
            << "every frame on screen was captured";
    expectNothingBlank();
    queue.advance(10s);
    EXPECT_EQ(passCount(), 0u) << "and at rest, nothing runs";
}

} // namespace
} // namespace morvex::test
