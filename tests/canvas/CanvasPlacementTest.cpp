/*
 * Checks how item views and their stills follow the camera and the model, and how much work a
 * change causes. The fake views log their calls and their mounting passes, so a test clears or
 * notes these, makes one change and compares. Moves only re-place views, a zoom lays them out
 * again, and the live set is checked either at once or after the motion settles. Deferred work
 * runs when the test advances the queue.
 */
#include "tests/canvas/CanvasCoreFixture.h"

namespace morvex::test {
namespace {

class CanvasPlacementTest : public CanvasCoreTest {};

TEST_F(CanvasPlacementTest, PanMovesFramesWithoutRelayingThemOut) {
    Uuid a = add(storyNode("A"));
    core->syncArtboardFrames(false);
    auto& v = view(a);
    v.calls.clear();
    ScrollInput scroll;
    scroll.dx = 30;
    scroll.dy = -10;
    core->scrollWheel(scroll);
    // Scrolling subtracts from the translation, here from the fixture's starting value of (100,
    // 90).
    EXPECT_EQ(core->camera().translation, (CanvasPoint{100 - 30, 90 - 10}));
    EXPECT_EQ(v.frame(), core->screenRect(model.items().front()));
    EXPECT_EQ(v.count("applyWebViewZoom"), 0);
    EXPECT_EQ(v.count("layoutCommentPeek"), 1);
}

TEST_F(CanvasPlacementTest, ZoomRelaysOutEveryViewNotInAGesture) {
    Uuid a = add(storyNode("A"));
    Uuid dragged = add(storyNode("dragged", 300, 0));
    core->syncArtboardFrames(false);
    view(a).bridge = std::make_unique<FakeBridge>();
    // The selected item's editor is active, and the zoom has to send it the new scale.
    core->select(a, false);
    CanvasRect held = view(dragged).frame();
    // Marks the view as being dragged; placing or scaling it now would fight the pointer.
    view(dragged).moving = true;
    view(a).calls.clear();

    core->zoom(2, {0, 0});
    EXPECT_EQ(view(a).zoomScale, core->camera().scale);
    EXPECT_EQ(view(a).count("layoutCommentOverlays"), 1);
    EXPECT_EQ(view(a).count("applyWebViewZoom"), 1);
    EXPECT_EQ(view(a).count("setNeedsLayout"), 1);
    EXPECT_EQ(view(a).bridge->calls.back(), "setActive:true:" + std::to_string(core->camera().scale));
    EXPECT_EQ(view(dragged).frame(), held) << "the gesture owns its frame";
    EXPECT_NE(view(dragged).zoomScale, core->camera().scale);
}

TEST_F(CanvasPlacementTest, WheelPanWithStillsDefersTheLiveSetCheck) {
    Uuid a = add(storyNode("A"));
    deliverThumbnail(a);
    ScrollInput farAway;
    farAway.dx = 100000;
    core->scrollWheel(farAway);
    EXPECT_TRUE(core->viewportReconcilePending());
    EXPECT_TRUE(mounted(a)) << "the live set waits for the motion to settle";
    queue.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(core->viewportReconcilePending());
    EXPECT_FALSE(core->viewportLiveFrameIDs().contains(a)) << "once settled the item leaves the live set";
    EXPECT_TRUE(core->retainedComponentIDs().contains(a)) << "and stays warm, as the last one used";
}

TEST_F(CanvasPlacementTest, WithoutStillsOrInBackgroundGraceTheLiveSetIsCheckedAtOnce) {
    for (auto activity : {ApplicationActivity::active, ApplicationActivity::backgroundGrace}) {
        SCOPED_TRACE(static_cast<int>(activity));
        core->setApplicationActivity(activity);
        // Web pages never get a still; stories always do.
        Uuid a = add(activity == ApplicationActivity::active ? webNode("A") : storyNode("A"));
        ScrollInput farAway;
        farAway.dx = 100000;
        core->scrollWheel(farAway);
        // Asserted without advancing the queue, so the check must have run inside the scroll.
        EXPECT_FALSE(core->viewportReconcilePending());
        EXPECT_FALSE(core->viewportLiveFrameIDs().contains(a));
        model.remove({a});
        // Puts the camera back, or the next case's item would start off screen.
        core->setCamera(CanvasCamera{});
    }
}

TEST_F(CanvasPlacementTest, StillsOffScreenStayPut) {
    Uuid a = add(storyNode("A"));
    auto still = std::make_shared<FakeStillView>();
    core->setStillView(a, still);
    ScrollInput away;
    away.dx = 5000;
    core->scrollWheel(away);
    CanvasRect offScreen = still->frame();
    // The still may now keep a stale frame, which does not show as long as both places are out of
    // view.
    core->scrollWheel(away);
    EXPECT_EQ(still->frame(), offScreen) << "neither the old nor the new place is on screen";
    ScrollInput back;
    back.dx = -10000;
    // Undoes both scrolls of 5000, so the still comes back into view and must be placed again.
    core->scrollWheel(back);
    EXPECT_EQ(still->frame(), core->screenRect(model.items().front()));
}

TEST_F(CanvasPlacementTest, GeometryChangeOfALiveItemOnlyReplaces) {
    Uuid a = add(webNode("A"));
    std::size_t updates = view(a).updates.size();
    model.setNodeWorldFrame(a, {50, 60, 300, 200});
    EXPECT_EQ(view(a).updates.size(), updates) << "no mounting pass";
    EXPECT_EQ(view(a).logicalSize, (CanvasSize{300, 200}));
    EXPECT_EQ(view(a).frame(), core->screenRect(model.items().front()));
}

TEST_F(CanvasPlacementTest, GeometryChangeOfAnItemWithAStillReloadsWhenTheStillMustBeRebuilt) {
    Uuid a = add(storyNode("A"));
    core->setStillView(a, std::make_shared<FakeStillView>());
    core->reload();
    ASSERT_TRUE(mounted(a)) << "on screen: live, with its still behind";
    std::size_t passes = view(a).updates.size();
    model.setNodeWorldFrame(a, {20, 0, 100, 100});
    EXPECT_EQ(view(a).updates.size(), passes) << "a move of a view of the same size only re-places";
    model.setNodeWorldFrame(a, {20, 0, 150, 100});
    EXPECT_EQ(view(a).updates.size(), passes + 1) << "a resize rebuilds the still at the new size";

    Uuid far = add(storyNode("far", 9000, 0));
    ASSERT_TRUE(mounted(far)) << "rendering its first still";
    deliverThumbnail(far);
    ASSERT_FALSE(mounted(far));
    // The far item has no view left, so passes are counted on the first item's view, which a
    // reload updates too.
    passes = view(a).updates.size();
    model.setNodeWorldFrame(far, {9100, 0, 100, 100});
    EXPECT_EQ(view(a).updates.size(), passes + 1) << "a still without a view of its size is rebuilt";
}

} // namespace
} // namespace morvex::test
