/*
 * Takes the canvas core through losing and regaining application focus and checks what happens to
 * each item's view and still image. Losing focus freezes the views and starts a grace period. If
 * the application returns in time, the same views resume; otherwise expiry moves the core to
 * suspended and takes down the views of unselected items. The tests move time with queue.advance,
 * so they can stop one millisecond short of expiry or land exactly on it. Hiding the document is a
 * second, independent reason for a view to be suspended, and both must be lifted before it runs
 * again.
 */
#include "tests/canvas/CanvasCoreFixture.h"

#include <chrono>
#include <map>
#include <optional>

namespace morvex::test {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kGrace = 3s;

class CanvasBackgroundSuspensionTest : public CanvasCoreTest {
  protected:
    // Recording starts before any test body runs, because reloads() counts the "reload" samples
    // that the performance recorder collects.
    CanvasBackgroundSuspensionTest() { core->performance().start(); }

    // Gives 0 while no "reload" sample exists. Adding items may reload too, so the tests compare
    // against a count taken just before the step they examine.
    std::size_t reloads() const {
        auto found = core->performance().samples().find("reload");
        return found == core->performance().samples().end() ? 0 : found->second.size();
    }
    void resign() { core->setApplicationActive(false, kGrace); }
    void returnToApp() { core->setApplicationActive(true, kGrace); }
};

TEST_F(CanvasBackgroundSuspensionTest, ResigningFreezesUnleasedViewsBehindTheirStillsAtOnce) {
    Uuid withStill = add(storyNode("with still"));
    Uuid bare = add(webNode("bare", 200, 0));
    Uuid leased = add(storyNode("leased", 400, 0));
    auto still = std::make_shared<FakeStillView>();
    still->image = std::make_shared<FakeImage>();
    core->setStillView(withStill, still);
    // The lease is written straight into the core's map as a count of one, so no real capture has
    // to run.
    core->componentCaptureLeases()[leased] = 1;
    std::size_t before = reloads();

    resign();
    EXPECT_EQ(core->applicationActivity(), ApplicationActivity::backgroundGrace);
    EXPECT_EQ(view(withStill).suspended, true);
    EXPECT_EQ(view(withStill).suspendedImage, still->image);
    EXPECT_EQ(view(bare).suspended, true);
    EXPECT_EQ(view(bare).suspendedImage, nullptr) << "the view falls back to its own last image";
    // Checked as "not true" rather than "false", so the test does not demand that a leased view
    // was explicitly told to resume.
    EXPECT_NE(view(leased).suspended, true) << "a capture keeps its view running";
    EXPECT_EQ(reloads(), before) << "freezing keeps every view in place";
}

TEST_F(CanvasBackgroundSuspensionTest, ReturningWithinTheGraceResumesAndTheGraceNeverRuns) {
    Uuid a = add(storyNode("A"));
    Uuid b = add(webNode("B", 200, 0));
    resign();
    // Stops at 2999 ms of the 3000 ms grace, the last moment at which a return still counts as in
    // time.
    queue.advance(kGrace - 1ms);
    std::size_t before = reloads();

    returnToApp();
    EXPECT_EQ(core->applicationActivity(), ApplicationActivity::active);
    EXPECT_EQ(reloads(), before + 1);
    // Only 1 ms of the grace was left at the return, so six more seconds go well past the moment
    // the timer would have fired.
    queue.advance(2 * kGrace);
    EXPECT_EQ(core->applicationActivity(), ApplicationActivity::active);
    EXPECT_EQ(reloads(), before + 1) << "the cancelled grace reloads nothing";
    for (const auto& id : {a, b}) {
        ASSERT_TRUE(mounted(id));
        EXPECT_EQ(view(id).suspended, false);
    }
}

TEST_F(CanvasBackgroundSuspensionTest, RepeatedCallsKeepTheirState) {
    add(storyNode("A"));
    // Adding the item may have queued work of its own, so the check is that this number stays the
    // same, not that it is zero.
    std::size_t pending = queue.pendingCount();
    returnToApp();
    EXPECT_EQ(core->applicationActivity(), ApplicationActivity::active);
    EXPECT_EQ(queue.pendingCount(), pending) << "being active already starts nothing";

    resign();
    queue.advance(2s);
    resign();
    EXPECT_EQ(core->applicationActivity(), ApplicationActivity::backgroundGrace);
    // 2 s + 1 s reaches 3 s after the first resign. Had the second resign restarted the timer,
    // expiry would fall at 5 s and the state here would still be backgroundGrace.
    queue.advance(kGrace - 2s);
    EXPECT_EQ(core->applicationActivity(), ApplicationActivity::suspended)
        << "the second loss of focus did not restart the grace";
}

TEST_F(CanvasBackgroundSuspensionTest, GraceExpirySuspendsAndReloadsWithNothingLive) {
    Uuid selected = add(storyNode("selected"));
    Uuid plain = add(storyNode("plain", 200, 0));
    // Selection is what separates the two items: at expiry the selected one stays mounted but
    // suspended, while the plain one loses its view.
    core->select(selected, false);
    resign();
    std::size_t before = reloads();

    queue.advance(kGrace);
    EXPECT_EQ(core->applicationActivity(), ApplicationActivity::suspended);
    EXPECT_EQ(reloads(), before + 1);
    EXPECT_TRUE(core->viewportLiveFrameIDs().empty());
    EXPECT_FALSE(mounted(plain));
    ASSERT_TRUE(mounted(selected)) << "the selection keeps its view";
    EXPECT_EQ(view(selected).suspended, true);

    returnToApp();
    EXPECT_TRUE(mounted(plain));
    EXPECT_EQ(view(selected).suspended, false);
}

TEST_F(CanvasBackgroundSuspensionTest, AGraceTimerOutlivingItsCanvasDoesNothing) {
    add(storyNode("A"));
    resign();
    // The core is destroyed while its grace timer is still queued. Advancing past the deadline
    // then shows that the callback does not touch the dead core; the test passes by getting
    // through without a crash.
    core.reset();
    queue.advance(2 * kGrace);
}

TEST_F(CanvasBackgroundSuspensionTest, HeldBackComponentImagesAreShownAtExpiryOnlyWhileTheyMatch) {
    struct Case {
        const char* name;
        // The thumbnail key in force when the grace ends; nullopt means the entry is erased. The
        // image was delivered under "key", so it may be shown only in the first case.
        std::optional<std::string> keyAtExpiry;
        bool shown;
    };
    const Case cases[] = {
        {"key unchanged", "key", true},
        {"key changed", "other", false},
        {"key gone", std::nullopt, false},
    };
    // All rounds share one core, so each one returns to the active state and removes its story
    // before the next begins.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Uuid story = add(storyNode(c.name));
        auto still = std::make_shared<FakeStillView>();
        auto old = std::make_shared<FakeImage>();
        still->image = old;
        core->setStillView(story, still);
        core->thumbnailKeys()[story] = "key";
        // Puts the core in the state where a finished thumbnail is kept aside instead of being
        // applied to the still straight away.
        core->scheduleComponentDetailRefresh(true);
        auto fresh = std::make_shared<FakeImage>();
        view(story).callbacks.onThumbnailReady(fresh);
        ASSERT_EQ(still->image, old) << "held back while the camera moves";
        // The key changes after the image was delivered and before focus is lost, so expiry has to
        // compare against the current key, not the one at delivery.
        if (c.keyAtExpiry)
            core->thumbnailKeys()[story] = *c.keyAtExpiry;
        else
            core->thumbnailKeys().erase(story);

        resign();
        EXPECT_EQ(still->image, old) << "nothing is applied before the grace ends";
        queue.advance(kGrace);
        EXPECT_EQ(still->image, c.shown ? fresh : old);

        returnToApp();
        // Gives any refresh still waiting a second to run, which would reveal a dropped image that
        // had merely been postponed.
        queue.advance(1s);
        EXPECT_EQ(still->image, c.shown ? fresh : old) << "a dropped image does not come back";
        model.remove({story});
    }
}

TEST_F(CanvasBackgroundSuspensionTest, AHiddenTabStaysSuspendedWhenTheApplicationReturns) {
    // 2999 ms returns from backgroundGrace and 3000 ms returns from suspended; a hidden tab must
    // stay paused in both cases.
    for (auto away : {kGrace - 1ms, kGrace}) {
        SCOPED_TRACE(away.count());
        Uuid selected = add(storyNode("selected"));
        core->select(selected, false);
        // Hidden before focus is lost, so two reasons for suspension overlap and returning to the
        // application lifts just one of them.
        core->setDocumentPresented(false);
        resign();
        queue.advance(away);

        returnToApp();
        EXPECT_EQ(core->applicationActivity(), ApplicationActivity::active);
        ASSERT_TRUE(mounted(selected));
        EXPECT_EQ(view(selected).suspended, true);

        core->setDocumentPresented(true);
        EXPECT_EQ(view(selected).suspended, false);
        model.remove({selected});
    }
}

TEST_F(CanvasBackgroundSuspensionTest, HidingPausesTheViewsItKeepsAndShowingResumesThem) {
    Uuid page = add(webNode("page off screen", 9000, 0));
    Uuid leased = add(storyNode("leased", 9200, 0));
    Uuid plain = add(storyNode("plain"));
    // Off-screen items need a reason to keep a view while the tab is hidden: the page has the
    // selection and the other story has a lease. The plain item has neither and is unmounted.
    core->select(page, false);
    core->componentCaptureLeases()[leased] = 1;

    core->setDocumentPresented(false);
    EXPECT_FALSE(mounted(plain));
    EXPECT_EQ(view(page).suspended, true);
    EXPECT_NE(view(leased).suspended, true);

    core->setDocumentPresented(true);
    EXPECT_TRUE(mounted(plain));
    EXPECT_EQ(view(page).suspended, false) << "an unchanged page view is not left paused";

    // The reverse overlap: the application is away first, and the tab is hidden and shown while it
    // is gone.
    resign();
    core->setDocumentPresented(false);
    core->setDocumentPresented(true);
    EXPECT_EQ(view(page).suspended, true) << "showing the tab does not wake a backgrounded canvas";
}

TEST_F(CanvasBackgroundSuspensionTest, EveryItemShowsAStillInTheBackgroundAndComesBackUnreloaded) {
    Uuid story = add(storyNode("story"));
    Uuid page = add(webNode("page", 200, 0));
    Uuid frame = add(htmlNode("frame", 400, 0));
    Uuid far = add(storyNode("far", 9000, 0));
    auto storyPicture = std::make_shared<FakeImage>(), pagePicture = std::make_shared<FakeImage>();
    view(story).backgroundPreview = storyPicture;
    view(page).backgroundPreview = pagePicture;
    // Holds this view's capture back until the test calls pendingBackgroundCapture itself,
    // imitating a snapshot that takes time.
    view(frame).deferBackgroundCapture = true;
    // Raw pointers kept purely to compare identity later: equal addresses show that the views were
    // kept rather than rebuilt.
    std::map<Uuid, CanvasFrameView*> liveBefore;
    for (const auto& [id, live] : core->artboards())
        liveBefore[id] = live.get();
    ASSERT_TRUE(liveBefore.contains(story) && liveBefore.contains(page) && liveBefore.contains(frame));

    resign();
    for (const auto& id : {story, page, frame, far})
        ASSERT_TRUE(core->thumbnails().contains(id)) << "every item has a still, web pages too";
    EXPECT_EQ(core->thumbnails().at(story)->storedImage(), storyPicture);
    EXPECT_EQ(view(story).suspendedImage, storyPicture) << "frozen behind its picture";
    EXPECT_EQ(view(page).suspendedImage, pagePicture);
    EXPECT_EQ(view(frame).suspendedImage, nullptr) << "its snapshot is still being taken";
    auto framePicture = std::make_shared<FakeImage>();
    // Delivers the late picture while still in the background; it must reach both the still and
    // the view that is already frozen.
    view(frame).pendingBackgroundCapture(framePicture);
    EXPECT_EQ(core->thumbnails().at(frame)->storedImage(), framePicture);
    EXPECT_EQ(view(frame).suspendedImage, framePicture) << "a picture that came late is shown at once";
    EXPECT_FALSE(core->thumbnails().at(far)->isHidden());

    queue.advance(kGrace - 1ms);
    returnToApp();
    for (const auto& [id, live] : liveBefore) {
        ASSERT_TRUE(mounted(id));
        EXPECT_EQ(core->artboards().at(id).get(), live) << "the same page, not a new one";
        EXPECT_EQ(view(id).suspended, false);
        EXPECT_EQ(view(id).releases, 0);
    }
    EXPECT_FALSE(core->thumbnails().contains(page)) << "a web page's still is gone once it runs again";

    resign();
    queue.advance(kGrace);
    // Nothing is selected or leased here, so unlike the selected item in the earlier expiry test
    // no view is kept, and the stills alone represent the items.
    EXPECT_TRUE(core->artboards().empty()) << "nothing stays live";
    for (const auto& id : {story, page, frame, far}) {
        ASSERT_TRUE(core->thumbnails().contains(id));
        EXPECT_FALSE(core->thumbnails().at(id)->isHidden());
    }
    EXPECT_NE(core->thumbnails().at(page)->storedImage(), nullptr);
}

TEST_F(CanvasBackgroundSuspensionTest, ASnapshotThatArrivesAfterReturningIsDropped) {
    Uuid story = add(storyNode("story"));
    view(story).deferBackgroundCapture = true;
    resign();
    returnToApp();
    // The capture was requested in the background but answers after the return. The story's still
    // exists, yet it must stay empty and the running view must not be frozen again.
    view(story).pendingBackgroundCapture(std::make_shared<FakeImage>());
    EXPECT_EQ(core->thumbnails().at(story)->storedImage(), nullptr);
    EXPECT_EQ(view(story).suspended, false);
}

TEST_F(CanvasBackgroundSuspensionTest, StillsShrinkToTheirBackgroundSizeAtExpiry) {
    Uuid near = add(storyNode("near", 0, 0, 1000, 600));
    Uuid far = add(storyNode("far", 9000, 0, 1000, 600));
    for (const auto& id : {near, far}) {
        auto& still = static_cast<FakeStillView&>(*core->thumbnails().at(id));
        // The limit is set above the 3000 image, so the smaller sizes checked below come from the
        // expiry and not from setting the image.
        still.limit = 4000;
        still.setImage(std::make_shared<FakeImage>(3000));
    }
    resign();
    queue.advance(kGrace);
    EXPECT_EQ(core->thumbnails().at(near)->imageMaximumPixelDimension(), 1280)
        << "a component keeps at most 1280";
    EXPECT_EQ(core->thumbnails().at(far)->imageMaximumPixelDimension(), 640) << "off screen";
}

TEST_F(CanvasBackgroundSuspensionTest, FreezingSharpensAStillFromTheSnapshotStore) {
    CanvasNode node = storyNode("story", 0, 0, 1000, 600);
    Uuid story = add(node);
    auto& still = static_cast<FakeStillView&>(*core->thumbnails().at(story));
    still.setImage(std::make_shared<FakeImage>(300));
    surface.storedSnapshots[story] = 2400;
    resign();
    // The store holds 2400, but the load asks for 1280, the same size a component's still keeps in
    // the background. The 300 image is replaced by that sharper one.
    EXPECT_EQ(surface.snapshotLoads.back(), std::make_pair(story, 1280));
    EXPECT_EQ(still.imageMaximumPixelDimension(), 1280);
    EXPECT_EQ(view(story).backgroundCaptures, 0) << "a still with a picture needs no snapshot";
}

} // namespace
} // namespace morvex::test
