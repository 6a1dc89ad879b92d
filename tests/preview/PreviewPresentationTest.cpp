/*
 * Drives the preview core over a fake browser and a clock moved by hand, and checks what is shown
 * in place of a page or over it: snapshots, thumbnails, loading images, notices and the still
 * image of a suspended page. A test makes an item, brings its page to ready, advances to a
 * deadline and then answers the request the browser has queued. For a story the controls are
 * answered first and the picture after them, so the order of the answers matters. Results are read
 * from the view, the surface and the core.
 */
#include "canvas/ThumbnailKey.h"
#include "preview/PreviewCaptureScripts.h"
#include "preview/PreviewPageQueries.h"
#include "preview/PreviewSnapshotStore.h"
#include "storybook/StoryControls.h"
#include "tests/preview/PreviewCoreFixture.h"

#include <nlohmann/json.hpp>

namespace morvex::test {
namespace {

TEST_F(PreviewCoreTest, SnapshotsWaitForThePageToSettle) {
    make(storyItem());
    becomeReady();
    ASSERT_TRUE(browser().snapshots.empty());
    // The wait is 700 from the latest request. The 500 spent here are lost when the thumbnail is
    // turned off and on again, so the picture falls due at 1200 in all: nothing at 1199, one at
    // 1200.
    advance(500);
    view().setCapturesThumbnail(false);
    view().setCapturesThumbnail(true);
    advance(699);
    EXPECT_TRUE(browser().snapshots.empty()) << "the second request restarted the wait";
    advance(1);
    ASSERT_TRUE(answerStoryControls());
    ASSERT_EQ(browser().snapshots.size(), 1u);
    // 1200 pixels on the longer side of a 400 × 300 item.
    EXPECT_EQ(browser().snapshots.front().pixelWidth, 1200);
    EXPECT_EQ(browser().snapshots.front().fit, SnapshotFit::atMostWidth) << "a small page is not enlarged";
}

TEST_F(PreviewCoreTest, ASnapshotBecomesTheLastGoodImageAndTheThumbnail) {
    make(storyItem());
    core().configureSnapshotCache(Uuid::random());
    becomeReady();
    advance(700);
    ASSERT_TRUE(answerStoryControls());
    auto image = std::make_shared<TestImage>("page");
    // Changed while the picture is still on its way: the capture must report the 1200 it was
    // requested with, not this new limit.
    view().setSnapshotPixelLimit(1500);
    browser().answerSnapshot(image);
    EXPECT_EQ(core().lastGoodImage(), image);
    EXPECT_EQ(view().thumbnails.back(), image);
    EXPECT_EQ(view().lastCaptureLimit, 1200) << "the limit the capture was asked for, whatever came";
    EXPECT_EQ(m_surface.snapshotSaves, (std::vector<std::filesystem::path>{*core().snapshotURL()}));

    // A null answer means no picture was taken, and must not replace the image kept from the
    // earlier capture.
    advance(5000);
    browser().answerSnapshot(nullptr);
    EXPECT_EQ(core().lastGoodImage(), image);
}

TEST_F(PreviewCoreTest, ALateSnapshotIsDropped) {
    make(storyItem());
    becomeReady();
    advance(700);
    ASSERT_TRUE(answerStoryControls());
    ASSERT_EQ(browser().snapshots.size(), 1u);
    // The failure falls between the request and its answer, so the picture under way shows a page
    // that is no longer good. It must reach neither the last good image nor the thumbnails.
    post("failed");
    browser().answerSnapshot(std::make_shared<TestImage>());
    EXPECT_FALSE(core().lastGoodImage());
    EXPECT_TRUE(view().thumbnails.empty());
}

TEST_F(PreviewCoreTest, HTMLSnapshotsAreQuickAndNeverStored) {
    make(htmlContentItem());
    core().configureSnapshotCache(Uuid::random());
    view().setSnapshotPixelLimit(800);
    view().setCapturesThumbnail(true);
    becomeReady();
    // An HTML item waits 120 where a story waits 700, and has no controls to answer first. The
    // cache is bound above so that the empty list of saves means something.
    advance(120);
    ASSERT_EQ(browser().snapshots.size(), 1u);
    browser().answerSnapshot(std::make_shared<TestImage>());
    EXPECT_EQ(view().lastCaptureLimit, 800);
    EXPECT_TRUE(m_surface.snapshotSaves.empty());
}

TEST_F(PreviewCoreTest, APageThatNeverRendersGivesUpItsThumbnailOnce) {
    make(storyItem());
    browser().commit();
    // The load has committed but ready never comes, so the wait ends at 30000. The null thumbnail
    // is an answer in itself, telling the view that no picture will come, and another 60000 must
    // not send it twice.
    view().setCapturesThumbnail(true);
    advance(29999);
    EXPECT_TRUE(view().thumbnails.empty());
    advance(1);
    EXPECT_EQ(view().thumbnails, (std::vector<std::shared_ptr<const StillImage>>{nullptr}));
    advance(60000);
    EXPECT_EQ(view().thumbnails.size(), 1u);
}

TEST_F(PreviewCoreTest, NoticesOverTheLastGoodImageAreABand) {
    make(storyItem());
    PreviewNotice notice{"Reconnecting", "", "wifi.slash", false, std::nullopt, true, std::nullopt};
    update(notice);
    EXPECT_FALSE(m_surface.covers->noticeHasSnapshot) << "no last good image: the card covers the content";
    int changes = m_surface.coverChanges;
    update(notice);
    EXPECT_EQ(m_surface.coverChanges, changes) << "the same notice rebuilds nothing";

    auto stored = std::make_shared<TestImage>("stored");
    Uuid document = Uuid::random();
    // The picture has to lie under the url made from this document, this item's id and its
    // fingerprint, since that is where the core looks once the cache is bound. The notice is
    // unchanged, yet now has an image beneath it.
    m_surface
        .storedSnapshots[PreviewSnapshotStore::url(document, m_item.id, storedPictureFingerprint(m_item))] =
        stored;
    core().configureSnapshotCache(document);
    update(notice);
    EXPECT_TRUE(m_surface.covers->noticeHasSnapshot);
    EXPECT_EQ(m_surface.covers->snapshotImage, stored);
}

TEST_F(PreviewCoreTest, TheLoadingImageShowsUntilThePageIsReady) {
    make(storyItem());
    auto thumbnail = std::make_shared<TestImage>("thumbnail");
    core().showLoadingPreview(thumbnail);
    EXPECT_EQ(m_surface.covers->snapshotImage, thumbnail);
    EXPECT_TRUE(m_surface.covers->snapshotVisible);
    becomeReady();
    EXPECT_FALSE(m_surface.covers->snapshotVisible);
    core().showLoadingPreview(std::make_shared<TestImage>("late"));
    EXPECT_FALSE(core().loadingPreviewImage()) << "a ready page takes no loading image";
}

TEST_F(PreviewCoreTest, SuspensionPausesThePageBehindAStillImage) {
    make(storyItem());
    becomeReady();
    auto first = std::make_shared<TestImage>("first");
    auto second = std::make_shared<TestImage>("second");
    core().setPreviewSuspended(true, first);
    EXPECT_TRUE(core().isPreviewSuspended());
    EXPECT_EQ(m_surface.background, std::optional<std::shared_ptr<const StillImage>>(first));
    EXPECT_EQ(m_surface.shownPage, nullptr) << "a suspended page leaves the view";
    EXPECT_EQ(browser().mediaSuspended, true);
    // Suspending a suspended page is not ignored when the image differs: the new one takes the
    // place of the old.
    core().setPreviewSuspended(true, second);
    EXPECT_EQ(m_surface.background, std::optional<std::shared_ptr<const StillImage>>(second));

    // Resuming puts the page back and lets its media run at once, but the still image stays until
    // a picture proves that the page has drawn. A null answer proves nothing.
    core().setPreviewSuspended(false, nullptr);
    EXPECT_EQ(m_surface.shownPage.get(), &browser());
    EXPECT_EQ(browser().mediaSuspended, false);
    EXPECT_TRUE(m_surface.background.has_value()) << "the still image waits for the page to draw";
    ASSERT_FALSE(browser().snapshots.empty());
    browser().answerSnapshot(nullptr);
    EXPECT_TRUE(m_surface.background.has_value()) << "a failed picture leaves the still image";

    // A second round queues another picture. This one is real, and so it takes the still image
    // down.
    core().setPreviewSuspended(true, first);
    core().setPreviewSuspended(false, nullptr);
    browser().answerSnapshot(std::make_shared<TestImage>("drawn"));
    EXPECT_FALSE(m_surface.background.has_value());
}

TEST_F(PreviewCoreTest, AStaleResumptionPictureLeavesTheImage) {
    make(storyItem());
    becomeReady();
    core().setPreviewSuspended(true, std::make_shared<TestImage>());
    core().setPreviewSuspended(false, nullptr);
    // The picture asked for by the resumption is still unanswered when the page is suspended
    // again. If its late answer counted, it would remove the still image of a page that has left
    // the view.
    core().setPreviewSuspended(true, std::make_shared<TestImage>());
    browser().answerSnapshot(std::make_shared<TestImage>("drawn"));
    EXPECT_TRUE(m_surface.background.has_value());
    EXPECT_TRUE(core().isPreviewSuspended());
}

TEST_F(PreviewCoreTest, AWorkerShownToTheEyeIsPresentedAfresh) {
    FrameViewSetup setup;
    setup.snapshotWorker = true;
    make(storyItem(), setup);
    becomeReady();
    EXPECT_EQ(core().scaleHost().pageZoom, 1);
    int generation = core().renderGeneration();
    // A ready page goes back to loading when it stops being a worker and must pass the hand-off
    // again. The generation is compared with the value read before, as only its growth matters.
    view().setSnapshotWorker(false);
    EXPECT_GT(core().renderGeneration(), generation);
    EXPECT_TRUE(core().presentation().isLoading());
    EXPECT_EQ(browser().evaluated.back(), "window.__morvexSnapshotRuntime = false");
    completeHandoff();
    EXPECT_TRUE(core().presentation().isReady());
}

// The page's answer to the controls script: the payload as JSON text.
std::string controlsAnswer(const nlohmann::json& payload) {
    // Dumped twice: first to text, then as a JSON string that holds the text. One parse of the
    // answer therefore gives a string, and a second one gives the object.
    return nlohmann::json(payload.dump()).dump();
}

TEST_F(PreviewCoreTest, TheFirstSnapshotOfAPageReadsTheStorysControls) {
    make(storyItem());
    becomeReady();
    advance(700);
    ASSERT_EQ(browser().asyncCalls.size(), 1u);
    EXPECT_EQ(browser().asyncCalls.front().first,
              PreviewPageQueries::storyControlsScript("button--primary", false));
    EXPECT_TRUE(browser().snapshots.empty()) << "the picture waits for the controls";
    nlohmann::json payload = {{"argTypes", {{"label", {{"control", "text"}}}}}, {"args", {{"label", "Hi"}}}};
    browser().answerAsync(controlsAnswer(payload));
    EXPECT_EQ(view().cachedStoryControlMetadata, StoryControlMetadata::fromPayload(payload));
    ASSERT_EQ(browser().snapshots.size(), 1u);
    browser().answerSnapshot(std::make_shared<TestImage>());

    // Answered calls and pictures leave the fake browser's lists. An empty asyncCalls thus means
    // that nothing new was asked, and one snapshot is the new one, not the one answered above.
    view().setCapturesThumbnail(true);
    advance(700);
    EXPECT_TRUE(browser().asyncCalls.empty()) << "the page's controls are read once";
    EXPECT_EQ(browser().snapshots.size(), 1u);
}

TEST_F(PreviewCoreTest, ASnapshotGoesOnWithoutControlsThePageCannotGive) {
    make(storyItem());
    becomeReady();
    advance(700);
    browser().answerAsync(fail("Storybook preview is not ready"));
    EXPECT_FALSE(view().cachedStoryControlMetadata);
    ASSERT_EQ(browser().snapshots.size(), 1u) << "a failed read costs only the controls";
    browser().answerSnapshot(std::make_shared<TestImage>());

    view().setCapturesThumbnail(true);
    advance(700);
    ASSERT_EQ(browser().asyncCalls.size(), 1u) << "the next snapshot tries again";
    // A page has 5000 to answer before the picture goes ahead without it. The late answer is still
    // worth having: it fills the cached controls and leaves the queued picture alone.
    advance(4999);
    EXPECT_TRUE(browser().snapshots.empty());
    advance(1);
    ASSERT_EQ(browser().snapshots.size(), 1u) << "a silent page does not hold the picture back";
    browser().answerAsync(controlsAnswer({{"args", {{"label", "Late"}}}}));
    EXPECT_EQ(browser().snapshots.size(), 1u) << "a late answer takes no second picture";
    EXPECT_TRUE(view().cachedStoryControlMetadata);
}

TEST_F(PreviewCoreTest, OnlyASnapshotWorkerFinishesThePagesAnimationsBeforeItsPicture) {
    for (bool worker : {true, false}) {
        SCOPED_TRACE(worker ? "worker" : "canvas view");
        FrameViewSetup setup;
        setup.snapshotWorker = worker;
        make(htmlContentItem(), setup);
        view().setCapturesThumbnail(true);
        becomeReady();
        advance(120);
        ASSERT_EQ(browser().snapshots.size(), 1u);
        const auto& evaluated = browser().evaluated;
        // The finishing script must be the last one run before the picture. The empty check comes
        // first because back() on an empty list is undefined.
        bool finished = !evaluated.empty() && evaluated.back() == captureScripts::finishAnimations();
        EXPECT_EQ(finished, worker);
    }
}

} // namespace
} // namespace morvex::test
