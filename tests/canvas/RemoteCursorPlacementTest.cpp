/*
 * Checks the arithmetic that places other people's pointers and outlines on the canvas, and the
 * camera that follows them. World positions become view positions by scaling and then adding the
 * camera's translation. Pointers beyond a margin are dropped, whereas outlines are held to a
 * largest coordinate. Following first works out a target camera, then approaches it in steps that
 * each cover part of the remaining way until one reports that it has arrived.
 */
#include "canvas/RemoteCursorPlacement.h"

#include "canvas/CanvasViewport.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(RemoteCursorPlacementTest, ColourFollowsTheTextAlone) {
    EXPECT_EQ(collaboratorColor(""), CollaboratorColor::purple);
    // The single byte is 65, and 65 mod 7 is 2, the place of orange.
    EXPECT_EQ(collaboratorColor("A"), CollaboratorColor::orange);
    // 96354 mod 7 is 6.
    EXPECT_EQ(collaboratorColor("abc"), CollaboratorColor::yellow);
    // The hash stays within 31 bits however long the text, on every computer.
    std::string id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    EXPECT_EQ(collaboratorColor(id), collaboratorColor(std::string(id)));
    std::uint64_t hash = 0;
    // Bytes are read as unsigned so that those above 127 add the same amount on platforms where
    // char is signed; the mask is applied in each round, not once at the end.
    for (unsigned char byte : id)
        hash = (hash * 31 + byte) & 0x7FFFFFFF;
    EXPECT_EQ(static_cast<std::size_t>(collaboratorColor(id)), hash % 7);
}

TEST(RemoteCursorPlacementTest, PointersNearTheViewKeepAViewAndFarOnesDoNot) {
    CanvasCamera camera{2, {10, 20}};
    struct Case {
        CanvasPoint view;
        bool shown;
    };
    // A view of 300 × 200: 24 of margin left and right, 40 below and above;
    // minimum edges inside, maximum edges outside.
    for (auto [view, shown] : std::initializer_list<Case>{{{-20, 100}, true},
                                                          {{-30, 100}, false},
                                                          {{-24, 100}, true},
                                                          {{324, 100}, false},
                                                          {{323, 100}, true},
                                                          {{100, -40}, true},
                                                          {{100, -41}, false},
                                                          {{100, 239}, true},
                                                          {{100, 240}, false}}) {
        // Goes from the wanted view position back to the world, so the cases can be written in
        // view units: (-20, 100) becomes (-15, 40) at scale 2 and translation (10, 20), and
        // placing it must return to (-20, 100).
        CanvasPoint canvas = camera.toWorld(view);
        auto placed = placeRemoteCursors({RemoteCursor{"c1", "Ann", canvas, "U"}}, camera, {300, 200});
        ASSERT_EQ(placed.size(), shown ? 1u : 0u) << view.x << ", " << view.y;
        if (shown) {
            EXPECT_NEAR(placed[0].point.x, view.x, 1e-9);
            EXPECT_NEAR(placed[0].point.y, view.y, 1e-9);
            EXPECT_EQ(placed[0].colorID, "U");
        }
    }
    auto outlines = placeRemoteOutlines({RemoteOutline{"o", "Ann", "U", {5, 5, 10, 20}, true}}, camera);
    // The position is scaled and shifted, 5 × 2 + 10 = 20 and 5 × 2 + 20 = 30, but the size is
    // just scaled, from 10 × 20 to 20 × 40.
    EXPECT_EQ(outlines[0].rect, (CanvasRect{20, 30, 20, 40}));
    EXPECT_TRUE(outlines[0].isEditing);
}

TEST(RemoteCursorPlacementTest, ShortMovesGlideAndLongOrReducedOnesJump) {
    EXPECT_TRUE(pointerGlides({0, 0}, {499, 0}, true, false));
    // A move of 300 by 400 is exactly 500 long and already jumps, while 499 still glides; the
    // limit applies to the straight distance, not to each axis.
    EXPECT_FALSE(pointerGlides({0, 0}, {300, 400}, true, false));
    EXPECT_FALSE(pointerGlides({0, 0}, {10, 0}, true, true));
    EXPECT_FALSE(pointerGlides({0, 0}, {10, 0}, false, false));
    EXPECT_EQ(pointerGlidePosition({0, 0}, {100, 50}, kPointerGlideSeconds / 2), (CanvasPoint{50, 25}));
    EXPECT_EQ(pointerGlidePosition({0, 0}, {100, 50}, 1), (CanvasPoint{100, 50}));
}

TEST(RemoteCursorPlacementTest, TagsShowTwentyFourCharactersWithinTheWidthLimit) {
    EXPECT_EQ(pointerLabel("Ann"), "Ann");
    EXPECT_EQ(pointerLabel("abcdefghijklmnopqrstuvwxyz0123"), "abcdefghijklmnopqrstuvwx");
    // Accented letters made of two code points count once; multibyte letters are never split.
    std::string accented;
    for (int index = 0; index < 30; ++index)
        accented += "e\xCC\x81";
    // Each accented letter takes three bytes, one for the e and two for the combining accent, so
    // 24 characters are 72 bytes. The Greek letters below take two each, which gives 48.
    EXPECT_EQ(pointerLabel(accented), accented.substr(0, 24 * 3));
    std::string greek;
    for (int index = 0; index < 30; ++index)
        greek += "\xCE\xB1";
    EXPECT_EQ(pointerLabel(greek), greek.substr(0, 48));
    // The view is 23 wider than its text until the maximum width cuts it off.
    EXPECT_EQ(pointerViewWidth(40), 63);
    EXPECT_EQ(pointerViewWidth(500), kPointerViewMaximumWidth);

    RemoteOutline outline{"o", "Ann", "U", {}, false};
    EXPECT_EQ(outlineCaption(outline), "Ann");
    outline.isEditing = true;
    EXPECT_EQ(outlineCaption(outline), "Ann \u00B7 editing");
    // The area reaches 3 past the outline on the left and right and 25 above and below: 10 - 25 =
    // -15, and 50 + 2 × 25 = 100.
    EXPECT_EQ(outlineRepaintArea({10, 10, 100, 50}), (CanvasRect{7, -15, 106, 100}));
}

TEST(RemoteCursorPlacementTest, FollowingFitsTheViewportWithinTheScaleBounds) {
    CanvasRect visible{0, 0, 1000, 600};
    CanvasCamera current{1, {0, 0}};
    struct Case {
        CanvasRect viewport;
        double scale;
    };
    // The smaller of the two ratios decides, so that the whole viewport fits: 500 × 600 in 1000 ×
    // 600 allows 2 across but 1 down, giving 1. The second and third cases would need 0.01 and 100
    // and are held at 0.05 and 4.
    for (auto [viewport, scale] : std::initializer_list<Case>{{{0, 0, 10000, 6000}, 0.1},
                                                              {{0, 0, 100000, 60000}, 0.05},
                                                              {{0, 0, 10, 6}, 4},
                                                              {{0, 0, 500, 600}, 1}}) {
        auto target = followCamera(current, visible, {}, viewport);
        ASSERT_TRUE(target);
        EXPECT_DOUBLE_EQ(target->scale, scale);
        // The viewport's centre lands in the middle of the visible area.
        CanvasPoint middle =
            target->toView(CanvasPoint{viewport.x + viewport.width / 2, viewport.y + viewport.height / 2});
        EXPECT_NEAR(middle.x, 500, 1e-6);
        EXPECT_NEAR(middle.y, 300, 1e-6);
    }
    // A flat viewport keeps the scale but is still centred; no viewport centres the point.
    auto flat = followCamera(current, visible, {}, CanvasRect{100, 100, 0, 50});
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->scale, 1);
    // The viewport's centre is (100, 125) and the middle of the visible area is (500, 300), so the
    // translation is their difference at scale 1.
    EXPECT_EQ(flat->translation, (CanvasPoint{400, 175}));
    auto pointed = followCamera(current, visible, {50, 60}, std::nullopt);
    ASSERT_TRUE(pointed);
    EXPECT_EQ(pointed->translation, (CanvasPoint{450, 240}));
    // Already there: nothing to do.
    EXPECT_FALSE(followCamera(*pointed, visible, {50, 60}, std::nullopt));
}

TEST(RemoteCursorPlacementTest, GlideTakesThirtyPercentPerStepAndSnapsWhenClose) {
    CanvasCamera target{2, {100, 0}};
    auto step = followStep({1, {0, 0}}, target);
    EXPECT_FALSE(step.arrived);
    EXPECT_DOUBLE_EQ(step.camera.scale, 1.3);
    EXPECT_DOUBLE_EQ(step.camera.translation.x, 30);
    // Scale and translation are both close enough here, and the step returns the target itself
    // instead of another 30 percent, so no small remainder is left.
    auto near = followStep({2.00005, {99.7, 0.3}}, target);
    EXPECT_TRUE(near.arrived);
    EXPECT_EQ(near.camera, target);
    // Scale still off by more than 0.0001: not there yet.
    EXPECT_FALSE(followStep({2.001, {100, 0}}, target).arrived);
    // The number of steps grows with the logarithm of the distance.
    CanvasCamera camera{1, {0, 0}};
    int steps = 0;
    // Each step leaves 70 percent of the way, so 100000 shrinks below 0.3, near enough to arrive
    // as shown above, after 36 steps. The cap of 100 ends the loop should it never arrive.
    for (; steps < 100; ++steps) {
        auto next = followStep(camera, CanvasCamera{1, {100000, 0}});
        camera = next.camera;
        if (next.arrived) break;
    }
    EXPECT_LT(steps, 50);
}

// A collaborator may send frames from anywhere; the renderer takes only so much.
TEST(RemoteCursorPlacementTest, ACollaboratorsOutlineFromAfarIsHeldWithinReach) {
    RemoteOutline outline;
    outline.rect = {1e9, -1e9, 1e9, 1e9};
    auto placed = placeRemoteOutlines({outline}, CanvasCamera{kMaximumZoom, {0, 0}});
    ASSERT_EQ(placed.size(), 1u);
    // Position and size are limited separately, and a negative coordinate keeps its sign.
    EXPECT_EQ(placed[0].rect, (CanvasRect{kLargestViewCoordinate, -kLargestViewCoordinate,
                                          kLargestViewCoordinate, kLargestViewCoordinate}));
}

} // namespace
} // namespace morvex
