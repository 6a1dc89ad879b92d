/*
 * Checks the camera and viewport arithmetic with worked numbers, without building a canvas. A
 * camera maps world to view as world × scale + translation, with y pointing up on both sides, and
 * the other functions build on that: zooming about a point, fitting, revealing or centring frames,
 * and placing items on screen. Scales stay between 0.1 and 4. The viewport tests cover the area
 * left free by side panels, the comments panel inside it, and the limits on coordinates passed to
 * the renderer.
 */
#include "canvas/CanvasCamera.h"

#include "canvas/CanvasViewport.h"

#include <gtest/gtest.h>
#include <limits>

namespace morvex {
namespace {

// Compares with a small tolerance, because scales and translations come out of divisions that need
// not be exact in floating point.
void expectCamera(const CanvasCamera& actual, double scale, CanvasPoint translation) {
    EXPECT_NEAR(actual.scale, scale, 1e-9);
    EXPECT_NEAR(actual.translation.x, translation.x, 1e-9);
    EXPECT_NEAR(actual.translation.y, translation.y, 1e-9);
}

TEST(CanvasCameraTest, MapsBothWaysWithYUp) {
    CanvasCamera camera{2, {100, 90}};
    // 10 × 2 + 100 = 120 and 20 × 2 + 90 = 130. A rectangle's origin maps the same way and its
    // sides are just scaled, 30 × 40 to 60 × 80, since no axis is flipped.
    EXPECT_EQ(camera.toView(CanvasPoint{10, 20}), (CanvasPoint{120, 130}));
    EXPECT_EQ(camera.toWorld(CanvasPoint{120, 130}), (CanvasPoint{10, 20}));
    EXPECT_EQ(camera.toView(CanvasRect{10, 20, 30, 40}), (CanvasRect{120, 130, 60, 80}));
}

TEST(CanvasCameraTest, ZoomKeepsThePointUnderThePointerAndClamps) {
    struct Case {
        const char* name;
        CanvasCamera start;
        double factor;
        double scale;
    };
    // The last two cases cross the limits: 3 × 2 = 6 is held at 4, and 0.2 × 0.25 = 0.05 is held
    // at 0.1.
    const Case cases[] = {
        {"in", {1, {100, 90}}, 1.5, 1.5},
        {"out", {1, {100, 90}}, 0.5, 0.5},
        {"past the top", {3, {-40, 25}}, 2, 4},
        {"past the bottom", {0.2, {7, 7}}, 0.25, 0.1},
    };
    CanvasPoint pointer{420, 310};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The world point under the pointer must be the same before and after. For "in" it is
        // (320, 220), so at scale 1.5 the translation has to become (420 − 480, 310 − 330) = (−60,
        // −20). With a clamped scale the translation must follow the clamped value, not the
        // requested factor.
        CanvasPoint before = c.start.toWorld(pointer);
        CanvasCamera zoomed = zoomedAbout(c.start, c.factor, pointer);
        EXPECT_NEAR(zoomed.scale, c.scale, 1e-12);
        CanvasPoint after = zoomed.toWorld(pointer);
        EXPECT_NEAR(after.x, before.x, 1e-9);
        EXPECT_NEAR(after.y, before.y, 1e-9);
    }
}

TEST(CanvasCameraTest, ZoomAtALimitLeavesTheCameraAlone) {
    for (CanvasCamera atLimit : {CanvasCamera{4, {-120, 33}}, CanvasCamera{0.1, {5, 600}}}) {
        // Pushes further past whichever limit the camera sits at, 4 × 1.3 or 0.1 × 0.7. The
        // translation must not drift when the scale cannot change.
        double push = atLimit.scale == 4 ? 1.3 : 0.7;
        CanvasCamera zoomed = zoomedAbout(atLimit, push, {250, 125});
        expectCamera(zoomed, atLimit.scale, atLimit.translation);
    }
}

TEST(CanvasCameraTest, FitAllCases) {
    struct Case {
        const char* name;
        std::vector<CanvasRect> frames;
        CanvasSize bounds;
        double scale;
        CanvasPoint translation;
    };
    // The scale is the smaller of width and height ratios, and the union's centre lands on the
    // view's centre. For "wide union" the width is 1720, so 860 / 1720 = 0.5, and the centre (860,
    // 50) gives the translation (500 − 430, 350 − 25).
    const Case cases[] = {
        {"empty page: origin in the middle at scale 1", {}, {1000, 700}, 1, {500, 350}},
        // Inset 860 × 560; 560 / 100 would be 5.6, capped.
        {"one small item: at most 1.5", {{0, 0, 100, 100}}, {1000, 700}, 1.5, {500 - 75, 350 - 75}},
        {"wide union",
         {{0, 0, 100, 100}, {1620, 0, 100, 100}},
         {1000, 700},
         0.5,
         {500 - 0.5 * 860, 350 - 25}},
        {"huge union stops at 0.1", {{0, 0, 100000, 10}}, {1000, 700}, 0.1, {500 - 5000, 350 - 0.5}},
        // 140 points across leaves no inset: the whole view is used.
        {"tiny view", {{0, 0, 100, 100}}, {120, 120}, 1.2, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectCamera(fitAllCamera(c.frames, c.bounds), c.scale, c.translation);
    }
}

TEST(CanvasCameraTest, RevealNeverEnlargesAndNeedsFrames) {
    EXPECT_FALSE(revealCamera({}, {1000, 700}, 285, 285).has_value());
    // Target: x 325, width max(1000 − 570 − 80, 120) = 350, y 60, height 540.
    auto small = revealCamera({{0, 0, 50, 50}}, {1000, 700}, 285, 285);
    ASSERT_TRUE(small);
    // The frame would fit at 7, but reveal stays at 1. Its centre (25, 25) goes to the target's
    // centre, (325 + 175, 60 + 270).
    expectCamera(*small, 1, {325 + 175 - 25, 60 + 270 - 25});
    auto large = revealCamera({{0, 0, 700, 100}}, {1000, 700}, 285, 285);
    ASSERT_TRUE(large);
    // 350 / 700 = 0.5 from the width; the height alone would allow 5.4.
    EXPECT_NEAR(large->scale, 0.5, 1e-12);
}

TEST(CanvasCameraTest, FocusAndActualSizeCentreInTheViewport) {
    // This viewport's centre is (285 + 215, 350) = (500, 350), the base of the expected
    // translations. Focus asks for scale 9 and is held at 4, actual size uses 1, and centring
    // keeps the 0.5 it was given.
    CanvasRect viewport{285, 0, 430, 700};
    expectCamera(focusCamera({100, 200, 40, 60}, 9, viewport), 4, {500 - 4 * 120, 350 - 4 * 230});
    expectCamera(actualSizeCamera({10, 20}, viewport), 1, {490, 330});
    expectCamera(centredCamera({0.5, {0, 0}}, {0, 0, 100, 100}, viewport), 0.5, {475, 325});
}

TEST(CanvasViewportTest, VisibleViewportAndCommentsPanel) {
    struct Case {
        const char* name;
        CanvasSize bounds;
        ViewportInsets insets;
        CanvasRect visible;
        CanvasRect panel;
    };
    // The panel keeps 14 points from the visible area's edges, so its height is 700 − 28 = 672,
    // and it is at most 328 wide. In "narrow" 600 − 570 leaves 30 points and the panel shrinks to
    // 16. In "covered" the insets exceed the bounds, so the visible width is held at 1 and the
    // panel's sides stop at 0 instead of going negative.
    const Case cases[] = {
        {"no panels", {1000, 700}, {0, 0}, {0, 0, 1000, 700}, {1000 - 14 - 328, 14, 328, 672}},
        {"both panels", {1000, 700}, {285, 285}, {285, 0, 430, 700}, {715 - 14 - 328, 14, 328, 672}},
        {"narrow", {600, 700}, {285, 285}, {285, 0, 30, 700}, {285 + 30 - 14 - 16, 14, 16, 672}},
        {"14 points wide: no panel", {584, 700}, {285, 285}, {285, 0, 14, 700}, {285, 14, 0, 672}},
        {"covered: 1 point wide", {500, 28}, {285, 285}, {285, 0, 1, 28}, {286 - 14, 14, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visibleViewport(c.bounds, c.insets), c.visible);
        EXPECT_EQ(commentsPanelFrame(c.bounds, c.insets), c.panel);
    }
}

TEST(CanvasViewportTest, ScreenRectAddsAnUnscaledTitleStrip) {
    CanvasCamera camera{0.5, {100, 90}};
    auto frame = CanvasNode::make("F", 10, 20, 200, 100, WebPageContent{"https://example.com"});
    // The origin is (10 × 0.5 + 100, 20 × 0.5 + 90) and the sides halve, while the 26-point title
    // is added without scaling.
    EXPECT_EQ(screenRect(frame, camera), (CanvasRect{105, 100, 100, 50 + 26}));
    auto loose = frame;
    loose.canvasKind = HTMLCanvasKind::shape;
    EXPECT_EQ(screenRect(loose, camera), (CanvasRect{105, 100, 100, 50}));
    // A preview frame for the item's id takes the place of its own frame, and the title strip is
    // still added.
    std::map<Uuid, CanvasRect> previews{{frame.id, {0, 0, 40, 40}}};
    EXPECT_EQ(screenRect(frame, camera, previews), (CanvasRect{100, 90, 20, 20 + 26}));
}

TEST(CanvasViewportTest, IntersectsNeedsSharedArea) {
    CanvasRect a{0, 0, 10, 10};
    EXPECT_TRUE(intersects(a, {5, 5, 10, 10}));
    // Rectangles that merely touch at an edge, or that have no width, share no area.
    EXPECT_FALSE(intersects(a, {10, 0, 10, 10}));
    EXPECT_FALSE(intersects(a, {2, 2, 0, 5}));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kFar = kLargestViewCoordinate;

// What the canvas hands the renderer: on screen exactly as it was, further
// out held within reach, never NaN or infinite.
TEST(CanvasViewportTest, APlacementReachesTheRendererWithinReach) {
    // Origins are held between −kFar and kFar, sides between 0 and kFar, and NaN becomes 0. Each
    // number is handled alone: in "far left and below" the sides stay 640 × 420 although both
    // origin values are clamped.
    const struct Case {
        const char* name;
        CanvasRect placed;
        CanvasRect drawn;
    } cases[] = {
        {"on screen", {12.5, -30, 640, 420}, {12.5, -30, 640, 420}},
        {"at the edge of reach", {-kFar, kFar, kFar, 0}, {-kFar, kFar, kFar, 0}},
        {"far left and below", {-1e308, 9.2e18, 640, 420}, {-kFar, kFar, 640, 420}},
        {"past a float", {1.2e38, -1.2e38, 1.2e38, 2.0e38}, {kFar, -kFar, kFar, kFar}},
        {"infinite", {kInfinity, -kInfinity, kInfinity, 10}, {kFar, -kFar, kFar, 10}},
        {"not a number", {kNaN, kNaN, kNaN, kNaN}, {0, 0, 0, 0}},
        {"negative sides", {5, 5, -10, -1e308}, {5, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact equality is intended: values within reach must come back unchanged, and a NaN that
        // slipped through would fail, since NaN equals nothing.
        EXPECT_EQ(drawablePlacement(c.placed), c.drawn);
    }
}

} // namespace
} // namespace morvex
