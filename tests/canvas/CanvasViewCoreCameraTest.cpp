/*
 * Feeds wheel, magnify and key input to the canvas core and checks the camera, selection and
 * playing item that result. Viewport keys act on the selection and play keys on the playing item,
 * so the two table tests set that state before each key. A handler's return value says whether the
 * key was consumed; it is checked apart from the effect, because a key can be consumed and change
 * nothing.
 */
#include "tests/canvas/CanvasCoreFixture.h"

#include <cmath>

namespace morvex::test {
namespace {

class CanvasCameraInputTest : public CanvasCoreTest {};

// Ctrl in the case names is the command modifier, held by default. An argument for held replaces
// that default whole, so {} means no modifier and Ctrl-Shift has to name command again. Arrows and
// Escape pass empty characters and are told apart by code.
KeyInput key(std::string characters, KeyCode code = KeyCode::other, KeyModifiers held = {.command = true}) {
    KeyInput input;
    input.characters = std::move(characters);
    input.code = code;
    input.modifiers = held;
    return input;
}

TEST_F(CanvasCameraInputTest, WheelPansAndCtrlWheelZoomsAboutThePointer) {
    ScrollInput notch;
    notch.dy = 1;
    // With wheelSteps set, the 1 in dy is one notch and moves the camera by kWheelStepPoints. The
    // touchpad input below leaves it unset, and its 12.5 is taken as points.
    notch.wheelSteps = true;
    core->scrollWheel(notch);
    // A notch down shows what lies below: the canvas moves up the screen.
    EXPECT_EQ(core->camera().translation, (CanvasPoint{100, 90 + kWheelStepPoints}));

    ScrollInput touchpad;
    touchpad.dx = 12.5;
    core->scrollWheel(touchpad);
    EXPECT_EQ(core->camera().translation, (CanvasPoint{100 - 12.5, 90 + kWheelStepPoints}));

    ScrollInput zoomIn;
    zoomIn.dy = -1;
    zoomIn.wheelSteps = true;
    zoomIn.modifiers.command = true;
    zoomIn.modifiers.shift = true;
    zoomIn.location = {400, 300};
    // This has to be read before the scroll changes the camera. Zooming about the pointer shifts
    // the translation along with the scale, so that (400, 300) still maps to the same world point
    // afterwards.
    CanvasPoint under = core->camera().toWorld(zoomIn.location);
    double scale = core->camera().scale;
    core->scrollWheel(zoomIn);
    EXPECT_NEAR(core->camera().scale, scale * std::exp(kWheelStepPoints * 0.01), 1e-12);
    CanvasPoint after = core->camera().toWorld(zoomIn.location);
    EXPECT_NEAR(after.x, under.x, 1e-9);
    EXPECT_NEAR(after.y, under.y, 1e-9);
}

TEST_F(CanvasCameraInputTest, CameraInputIsCountedWhileRecording) {
    core->performance().start();
    // An input with no movement still counts as a pan, and zooming in and out count alike, giving
    // pan 1 and zoom 2.
    core->scrollWheel(ScrollInput{});
    core->magnify(1.1, {10, 10});
    core->magnify(0.9, {10, 10});
    EXPECT_EQ(core->performance().cameraInputCounts().at("pan"), 1);
    EXPECT_EQ(core->performance().cameraInputCounts().at("zoom"), 2);
    EXPECT_EQ(core->performance().samples().at("cameraZoom").size(), 2u);
    EXPECT_FALSE(core->performance().samples().at("syncArtboardFrames").empty());
}

TEST_F(CanvasCameraInputTest, ViewportShortcuts) {
    Uuid left = add(webNode("left", 0, 0));
    Uuid right = add(webNode("right", 300, 0));
    Uuid loose = add(textLayer("loose", 0, 500));
    struct Case {
        const char* name;
        std::set<Uuid> selection;
        KeyInput key;
        bool consumed;
        std::optional<Uuid> selectedAfter;
    };
    const Case cases[] = {
        {"Ctrl-0 fits", {}, key("0"), true, std::nullopt},
        {"Ctrl-Shift-0 is left to other keys",
         {},
         key("0", KeyCode::other, {.shift = true, .command = true}),
         false,
         std::nullopt},
        {"0 alone", {}, key("0", KeyCode::other, {}), false, std::nullopt},
        {"Ctrl-1 with nothing selected", {}, key("1"), true, std::nullopt},
        {"Ctrl-Right steps to the neighbour", {left}, key("", KeyCode::rightArrow), true, right},
        {"Ctrl-Right at the last frame is consumed without effect",
         {right},
         key("", KeyCode::rightArrow),
         true,
         right},
        {"two selected: not consumed", {left, right}, key("", KeyCode::rightArrow), false, right},
        {"a loose layer selected: not consumed", {loose}, key("", KeyCode::leftArrow), false, loose},
    };
    // The core is not rebuilt between cases: only the selection is set afresh, and a camera moved
    // by one case carries into the next. With both frames selected the primary is right, the one
    // added later.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core->setCanvasSelection(c.selection);
        EXPECT_EQ(core->handleViewportShortcut(c.key), c.consumed);
        EXPECT_EQ(core->selectedID(), c.selectedAfter);
    }
}

TEST_F(CanvasCameraInputTest, PlayKeys) {
    Uuid left = add(webNode("left", 0, 0));
    Uuid right = add(webNode("right", 300, 0));
    struct Case {
        const char* name;
        std::optional<Uuid> playing;
        KeyInput key;
        bool consumed;
        std::optional<Uuid> playingAfter;
    };
    const Case cases[] = {
        {"Escape stops playing", left, key("", KeyCode::escape, {}), true, std::nullopt},
        {"Escape is taken also with nothing playing", std::nullopt, key("", KeyCode::escape, {}), true,
         std::nullopt},
        {"Ctrl-Right plays the neighbour", left, key("", KeyCode::rightArrow), true, right},
        {"Ctrl-Left plays the neighbour", right, key("", KeyCode::leftArrow), true, left},
        {"Ctrl-Right at the last frame is taken and keeps playing", right, key("", KeyCode::rightArrow), true,
         right},
        {"Ctrl-Shift-Right is the page's", left,
         key("", KeyCode::rightArrow, {.shift = true, .command = true}), false, left},
        {"Right alone is the page's", left, key("", KeyCode::rightArrow, {}), false, left},
        {"Ctrl-Right with nothing playing", std::nullopt, key("", KeyCode::rightArrow), false, std::nullopt},
        {"Ctrl-0 is the page's while playing", left, key("0"), false, left},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, nullopt included, because the case before may have stopped or
        // switched the playing item.
        core->setPlayingItem(c.playing);
        EXPECT_EQ(core->handlePlayShortcut(c.key), c.consumed);
        EXPECT_EQ(core->playingItemID(), c.playingAfter);
    }
}

TEST_F(CanvasCameraInputTest, CtrlOneCentresTheViewportAtActualSize) {
    core->setViewportInsets({285, 285});
    CanvasRect viewport = core->visibleViewport();
    // The insets shift the visible part sideways, so its middle needs viewport.x added, while the
    // height is halved without an offset.
    CanvasPoint centre{viewport.x + viewport.width / 2, viewport.height / 2};
    CanvasPoint world = core->camera().toWorld(centre);
    ASSERT_TRUE(core->handleViewportShortcut(key("1")));
    EXPECT_EQ(core->camera().scale, 1);
    EXPECT_EQ(core->camera().toWorld(centre), world);
}

TEST_F(CanvasCameraInputTest, StepCentresTheNeighbourKeepingTheScale) {
    Uuid left = add(webNode("left", 0, 0));
    Uuid right = add(webNode("right", 300, 0));
    // The step starts from the selected frame, so left has to be selected before the key arrives.
    core->select(left, false);
    double scale = core->camera().scale;
    ASSERT_TRUE(core->handleViewportShortcut(key("", KeyCode::rightArrow)));
    EXPECT_EQ(core->selectedID(), right);
    EXPECT_EQ(core->camera().scale, scale);
    CanvasRect viewport = core->visibleViewport();
    // (350, 50) is the middle of the right frame: its origin (300, 0) plus half of a 100 by 100
    // size.
    CanvasPoint centre = core->camera().toView(CanvasPoint{350, 50});
    EXPECT_NEAR(centre.x, viewport.x + viewport.width / 2, 1e-9);
    EXPECT_NEAR(centre.y, viewport.height / 2, 1e-9);
}

TEST_F(CanvasCameraInputTest, RevealAndFocusIgnoreUnknownItems) {
    // With a known item on the canvas, an unmoved camera comes from the ids being unknown and not
    // from an empty canvas.
    add(storyNode("A"));
    CanvasCamera before = core->camera();
    core->revealItems({Uuid::random()}, 285, 285);
    core->focusPerformanceFrame(Uuid::random(), 2);
    EXPECT_EQ(core->camera(), before);
    EXPECT_EQ(core->performanceFrame(Uuid::random()), nullptr);
}

} // namespace
} // namespace morvex::test
