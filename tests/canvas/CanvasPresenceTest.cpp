// Collaborators on the canvas, without a display: what the canvas hands over
// to draw, following a person's view, and refusing a held item.
#include "canvas/RemoteCursorPlacement.h"
#include "tests/canvas/CanvasCoreFixture.h"

namespace morvex::test {
namespace {

// Counts how often the canvas reports a presence change, and starts each test at scale 1 and
// offset 0,0 so that expected view coordinates can be worked out by hand.
class CanvasPresenceTest : public CanvasCoreTest {
  protected:
    CanvasPresenceTest() {
        // The hook is installed before the camera is set, here and in the first test, and that
        // test still expects a count of zero: setCamera itself must not report a presence change.
        core->presenceHooks.onWorkspacePresenceChange = [this] { ++presenceChanges; };
        core->setCamera(CanvasCamera{1, {0, 0}});
    }
    int presenceChanges = 0;
};

TEST_F(CanvasPresenceTest, CursorsAndOutlinesArePlacedForTheCameraAndOnlyLocalChangesRepublish) {
    core->setCamera(CanvasCamera{2, {10, 20}});
    // A canvas point lands in the view at point * scale + offset, so Ann's pointer is at 5 * 2 +
    // 10 = 20 and 5 * 2 + 20 = 30. Bob's 9000 * 2 + 10 = 18010 falls far outside the surface, so
    // he is left out of what is shown.
    core->setWorkspaceCursors(
        {RemoteCursor{"c1", "Ann", {5, 5}, "U1"}, RemoteCursor{"c2", "Bob", {9000, 0}, {}}});
    core->setWorkspaceSelections({RemoteOutline{"c1N", "Ann", "U1", {0, 0, 50, 40}, false}});
    core->updateWorkspaceCursors(true);
    EXPECT_EQ(presenceChanges, 0) << "a remote pointer's move is not this user's";
    ASSERT_EQ(surface.shownCursors.size(), 1u) << "a pointer far off screen has no view";
    EXPECT_EQ(surface.shownCursors[0].point, (CanvasPoint{20, 30}));
    // The offset applies to the origin alone, while the size is only scaled: 50 * 2 = 100 and 40 *
    // 2 = 80.
    EXPECT_EQ(surface.shownOutlines[0].rect, (CanvasRect{10, 20, 100, 80}));
    EXPECT_EQ(surface.shownAnimated, true);

    // A pan is a local camera change: the pointers follow it without
    // animation and this user's viewport is published again.
    ScrollInput pan;
    pan.dx = -10;
    // A dx of -10 raises the camera's x offset from 10 to 20, which puts Ann's pointer at 5 * 2 +
    // 20 = 30. The scroll has to replace the pointers by itself, as nothing calls
    // updateWorkspaceCursors here.
    core->scrollWheel(pan);
    EXPECT_EQ(presenceChanges, 1);
    EXPECT_EQ(surface.shownAnimated, false);
    EXPECT_EQ(surface.shownCursors[0].point.x, 30);

    // Empty lists must reach the surface as well, or the last pointers and outlines would stay
    // drawn after everyone has left.
    core->setWorkspaceCursors({});
    core->setWorkspaceSelections({});
    core->updateWorkspaceCursors(true);
    EXPECT_TRUE(surface.shownCursors.empty());
    EXPECT_TRUE(surface.shownOutlines.empty());
}

TEST_F(CanvasPresenceTest, FollowingGlidesToTheViewportAndANewTargetRedirectsTheSameGlide) {
    surface.size = {1000, 600};
    // When a viewport is given, the scale is chosen to fit it: 1000 / 10000 and 600 / 6000 both
    // give 0.1.
    core->revealWorkspacePeer({}, CanvasRect{0, 0, 10000, 6000}, true);
    ASSERT_TRUE(core->isFollowingWorkspacePeer());
    EXPECT_EQ(core->camera().scale, 1) << "the glide moves on the next steps, not at once";
    queue.advance(std::chrono::milliseconds(16));
    double afterOneStep = core->camera().scale;
    // One 16 ms step covers 0.3 of the remaining distance: 1 - 0.9 * 0.3 = 0.73.
    EXPECT_NEAR(afterOneStep, 1 + (0.1 - 1) * 0.3, 1e-9);
    EXPECT_GT(presenceChanges, 0) << "each glide step republishes this user's viewport";

    // A second reveal retargets the running glide.
    core->revealWorkspacePeer({}, CanvasRect{-500, -300, 1000, 600}, true);
    queue.advance(std::chrono::seconds(2));
    EXPECT_FALSE(core->isFollowingWorkspacePeer());
    EXPECT_EQ(core->camera(), (CanvasCamera{1, {500, 300}}));
    EXPECT_EQ(queue.advance(std::chrono::seconds(1)), 0u) << "the glide's task ended with it";
}

TEST_F(CanvasPresenceTest, RevealingJumpsWithoutAnimationOrWithReducedMotionAndStopCancelsAGlide) {
    surface.size = {1000, 600};
    surface.reduceMotion = true;
    // Without a viewport the scale is kept and the point is centred: 1000 / 2 - 100 = 400 and 600
    // / 2 - 100 = 200. The queue is not advanced before the check, so the jump must happen inside
    // the call.
    core->revealWorkspacePeer({100, 100}, std::nullopt, true);
    EXPECT_FALSE(core->isFollowingWorkspacePeer());
    EXPECT_EQ(core->camera(), (CanvasCamera{1, {400, 200}}));

    surface.reduceMotion = false;
    core->revealWorkspacePeer({0, 0}, std::nullopt, true);
    // One step leaves the glide under way towards 500,300, so the stop has something to cancel.
    queue.advance(std::chrono::milliseconds(16));
    core->stopWorkspaceFollowing();
    auto stopped = core->camera();
    queue.advance(std::chrono::seconds(1));
    EXPECT_EQ(core->camera(), stopped) << "the camera stays where the last step left it";

    // Reduced motion is off here, so the last argument alone has to cause the jump.
    core->revealWorkspacePeer({0, 0}, std::nullopt, false);
    EXPECT_EQ(core->camera(), (CanvasCamera{1, {500, 300}}));
}

// The left and top edges belong to the surface and the right and bottom edges do not: with a width
// of 300, x = 299 is inside and x = 300 is outside. A missing location counts as outside.
TEST_F(CanvasPresenceTest, PointerCountsAsInsideOnlyWithinTheBounds) {
    surface.size = {300, 200};
    for (auto [location, inside] :
         std::initializer_list<std::pair<std::optional<CanvasPoint>, bool>>{{CanvasPoint{0, 0}, true},
                                                                            {CanvasPoint{299, 199}, true},
                                                                            {CanvasPoint{300, 10}, false},
                                                                            {CanvasPoint{-1, 10}, false},
                                                                            {std::nullopt, false}}) {
        surface.pointerLocation = location;
        EXPECT_EQ(core->isPointerInside(), inside);
    }
}

TEST_F(CanvasPresenceTest, PreviewsMoveOnlyViewsAndTheLocalDragWins) {
    auto held = add(storyNode("Held", 0, 0, 200, 100));
    auto other = add(storyNode("Other", 300, 0, 200, 100));
    ASSERT_TRUE(mounted(held) && mounted(other));
    auto start = view(other).frame();
    // Stands for a drag in progress. It is set before the previews arrive because they are checked
    // against it when they are applied.
    view(held).moving = true;

    core->applyWorkspacePreviews({{held, {50, 50, 200, 100}}, {other, {400, 40, 200, 100}}});
    EXPECT_FALSE(core->workspacePreviewFrames().contains(held)) << "this user's drag wins";
    // The preview moves the item from x 300 to 400, and at scale 1 that is also 100 in the view.
    EXPECT_EQ(view(other).frame().x, start.x + 100);
    EXPECT_EQ(model.items()[1].x, 300) << "a preview never changes the model";

    auto redraws = surface.wholeRedraws;
    // The held item's rectangle differs from the first call, but that entry is dropped, so what
    // remains equals the previews already applied and no redraw may follow.
    core->applyWorkspacePreviews({{held, {60, 60, 200, 100}}, {other, {400, 40, 200, 100}}});
    EXPECT_EQ(surface.wholeRedraws, redraws) << "an unchanged map changes nothing";

    core->applyWorkspacePreviews({});
    EXPECT_EQ(view(other).frame(), start) << "an ended preview puts the view back at once";
}

TEST_F(CanvasPresenceTest, TextEditingInASelectedFrameIsPublishedAsAnEdit) {
    // Set before the item is added, because the bridge has to be put into the frame view as it is
    // made.
    surface.prepare = [](FakeFrameView& made) { made.bridge = std::make_unique<FakeBridge>(); };
    auto id = add(htmlNode("Card", 0, 0, 200, 100));
    ASSERT_TRUE(mounted(id));
    core->select(id, false);
    EXPECT_FALSE(core->workspaceEditingInteraction());
    // Nothing tells the canvas about this change: the next query has to read the editing state
    // from the view's bridge.
    view(id).bridge->editingText = true;
    EXPECT_EQ(core->workspaceEditingInteraction(),
              (CanvasInteraction{id, CanvasInteraction::Kind::edit, {}}));
    view(id).bridge->editingText = false;
    EXPECT_FALSE(core->workspaceEditingInteraction());
}

TEST_F(CanvasPresenceTest, ARefusedInteractionPutsTheLocalDragBack) {
    auto id = add(storyNode("Card", 0, 0, 200, 100));
    ASSERT_TRUE(mounted(id));
    view(id).moving = true;
    core->cancelWorkspaceInteraction(id);
    EXPECT_EQ(view(id).count("cancelMoveGesture"), 1);
    EXPECT_FALSE(view(id).moving);
    // An item without a mounted view: nothing happens.
    core->cancelWorkspaceInteraction(Uuid::random());
}

} // namespace
} // namespace morvex::test
