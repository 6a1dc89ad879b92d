/*
 * Checks the calculations and decisions behind a frame on the canvas: page scaling, the layout of
 * the title strip and buttons, resizing by handles, hit testing and the menu entries. The tests
 * pass in plain rectangles and states and compare the results, mostly through tables, so they need
 * no display. Two coordinate systems are in use. Resize proposals take canvas rectangles with y
 * growing upwards, while the chrome layout and hit tests measure downwards from the frame's top
 * edge.
 */
#include "preview/ArtboardGeometry.h"
#include "preview/FrameHandles.h"
#include "preview/FrameHitTest.h"
#include "preview/FrameMenu.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

// Compares with a small tolerance, since scaling by a ratio can leave rounding errors that an
// exact comparison would reject.
void expectRect(const CanvasRect& actual, const CanvasRect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

TEST(ArtboardGeometryTest, PageLaysOutAtItsLogicalSizeWhateverTheZoom) {
    // The second argument scales the frame, 400 × 0.5 = 200. With 1 as the third, the bounds keep
    // the page's full 400 × 300.
    ScaleHostGeometry sharp = scaleHostGeometry({400, 300}, 0.5, 1);
    EXPECT_EQ(sharp.frame, (CanvasSize{200, 150}));
    EXPECT_EQ(sharp.bounds, (CanvasSize{400, 300}));
    // With 0.5 as the third argument the bounds shrink as well. The page zoom of 0.5 makes up for
    // it: 200 / 0.5 is still a layout width of 400.
    ScaleHostGeometry cheap = scaleHostGeometry({400, 300}, 0.5, 0.5);
    EXPECT_EQ(cheap.frame, (CanvasSize{200, 150}));
    EXPECT_EQ(cheap.bounds, (CanvasSize{200, 150}));
    EXPECT_EQ(cheap.pageZoom, 0.5);
}

TEST(ArtboardGeometryTest, ChromeLaysOutAroundTheContent) {
    // The strip is laid out from left to right: the icon ends at 18, the label starts 5 later at
    // 23 and ends at 143, copyReference follows 4 later at 147, and play comes 6 after its end, at
    // 171. The content takes what is left below the strip, 326 − 26 = 300.
    FrameChromeLayout layout = frameChromeLayout({{400, 326}, false, false, true, false, 120});
    EXPECT_TRUE(layout.titleVisible);
    EXPECT_TRUE(layout.buttonsVisible);
    expectRect(layout.titleIcon, {0, -1, 18, 18});
    expectRect(layout.titleLabel, {23, 0, 120, 20});
    expectRect(layout.copyReference, {147, -1, 18, 18});
    expectRect(layout.play, {171, -1, 18, 18});
    expectRect(layout.contentClip, {0, 26, 400, 300});
    // Handles are 8 × 8 squares centred on the content's corners. Index 0 is the corner at (0,
    // 26), and index 2 is the opposite one at (400, 326).
    expectRect(layout.cornerHandles[0], {-4, 22, 8, 8});
    expectRect(layout.cornerHandles[2], {396, 322, 8, 8});

    // The buttons keep their places even while hidden. The wider icon puts the label at 38 + 5 =
    // 43, and of the 500 asked for it gets 7, so copyReference starts at 43 + 7 + 4 = 54. With the
    // spacing above, play then ends at 96, inside the width of 100.
    FrameChromeLayout narrow = frameChromeLayout({{100, 126}, false, false, false, true, 500});
    EXPECT_FALSE(narrow.buttonsVisible) << "buttons only on a selected frame";
    expectRect(narrow.titleIcon, {0, -1, 38, 18});
    EXPECT_DOUBLE_EQ(narrow.titleLabel.width, 7) << "the label gives way to the buttons";
    EXPECT_DOUBLE_EQ(narrow.copyReference.x, 54);

    // The first flag removes the strip and with it the buttons, although the frame is selected as
    // in the first layout. The content then fills the whole 200 × 40.
    FrameChromeLayout loose = frameChromeLayout({{200, 40}, true, false, true, false, 50});
    EXPECT_FALSE(loose.titleVisible);
    EXPECT_FALSE(loose.buttonsVisible);
    expectRect(loose.contentClip, {0, 0, 200, 40});
}

TEST(FrameHandlesTest, ResizingByEachHandleMovesOnlyItsEdges) {
    // Canvas coordinates, y up: dragging up is a positive dy.
    const CanvasRect start{100, 100, 400, 326};
    struct Case {
        FrameHandle handle;
        CanvasRect expected;
    };
    // The drag is −5 across and +10 up. With y up, a rectangle's y is its bottom edge, so the top
    // handles leave y alone and grow the height to 336, while the bottom handles raise y to 110
    // and cut the height to 316. Left handles move x to 95 and widen to 405; right handles narrow
    // to 395.
    const Case cases[] = {
        {FrameHandle::topLeft, {95, 100, 405, 336}},      {FrameHandle::top, {100, 100, 400, 336}},
        {FrameHandle::topRight, {100, 100, 395, 336}},    {FrameHandle::right, {100, 100, 395, 326}},
        {FrameHandle::bottomRight, {100, 110, 395, 316}}, {FrameHandle::bottom, {100, 110, 400, 316}},
        {FrameHandle::bottomLeft, {95, 110, 405, 316}},   {FrameHandle::left, {95, 100, 405, 326}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.handle));
        expectRect(proposedResizeFrame(c.handle, start, -5, 10), c.expected);
    }
}

TEST(FrameHandlesTest, ShiftKeepsTheContentsAspectRatio) {
    // The ratio to keep is 4:3. In the topLeft case below, a height of 330 asks for a width of 330
    // × 4 / 3 = 440. The right edge is held at −20 + 420 = 400, so x becomes −40.
    const CanvasRect content{0, 0, 400, 300};
    // The right handle pulled to 600 wide: 600 × 450, centred on the old content.
    expectRect(preservingAspectRatio(FrameHandle::right, content, {0, 0, 600, 300}), {0, -75, 600, 450});
    // A corner follows the larger relative change: width +20 %, height +10 %.
    expectRect(preservingAspectRatio(FrameHandle::topRight, content, {0, 0, 480, 330}), {0, 0, 480, 360});
    // A tie takes the height.
    expectRect(preservingAspectRatio(FrameHandle::bottomLeft, content, {-40, -30, 440, 330}),
               {-40, -30, 440, 330});
    // Height +10 %, width +5 %: the height wins, the far corner stays.
    expectRect(preservingAspectRatio(FrameHandle::topLeft, content, {-20, 0, 420, 330}), {-40, 0, 440, 330});
    // An edge handle sets one side and the other follows: 360 × 4 / 3 = 480. The extra 80 is split
    // evenly, which puts x at −40.
    expectRect(preservingAspectRatio(FrameHandle::top, content, {0, 0, 400, 360}), {-40, 0, 480, 360});
    // A content without width has no ratio to keep, so the proposal comes back unchanged.
    const CanvasRect flat{0, 0, 0, 300};
    expectRect(preservingAspectRatio(FrameHandle::right, flat, {0, 0, 50, 300}), {0, 0, 50, 300});
}

TEST(FrameHandlesTest, RegionsPutCornersBeforeEdges) {
    const CanvasRect content{0, 26, 400, 300};
    struct Case {
        CanvasPoint point;
        std::optional<FrameHandle> handle;
    };
    // The content's edges are x 0 and 400, y 26 and 326. The point (5, 30) is just 4 below the top
    // edge, yet the corner claims it before the edge does. Corners also reach outwards, as (409,
    // 335) lies 9 beyond on both axes. The point (200, 15) is 11 above the top edge and hits
    // nothing.
    const Case cases[] = {
        {{-8, 18}, FrameHandle::topLeft},
        {{5, 30}, FrameHandle::topLeft},
        {{200, 24}, FrameHandle::top},
        {{200, 327}, FrameHandle::bottom},
        {{402, 200}, FrameHandle::right},
        {{-3, 200}, FrameHandle::left},
        {{409, 335}, FrameHandle::bottomRight},
        {{200, 200}, std::nullopt},
        {{200, 15}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(resizeHandleAt(content, c.point), c.handle);
    }
}

// The starting state for the hit tests: an unselected frame with editing on and its title icon
// shown. The button rectangles are filled in although the buttons are not shown, so a case can
// bring one up by setting a single flag.
FrameHitState frame() {
    FrameHitState state;
    state.bounds = {400, 326};
    state.content = {0, 26, 400, 300};
    state.titleIconVisible = true;
    state.titleIcon = {0, -1, 18, 18};
    state.copyReference = {200, -1, 18, 18};
    state.play = {224, -1, 18, 18};
    state.editorEnabled = true;
    return state;
}

TEST(FrameHitTestTest, FrameTakesWhatThePageMustNotSee) {
    struct Case {
        const char* situation;
        FrameHitState state;
        CanvasPoint point;
        bool contextClick;
        FrameHitTarget expected;
    };
    // Each call edits a fresh copy of the starting state, so no case sees another's changes.
    auto with = [](auto edit) {
        FrameHitState state = frame();
        edit(state);
        return state;
    };
    // The point (205, 5) lies inside copyReference, which spans x 200 to 218, so it tests the same
    // spot with the button hidden and shown. Likewise (395, 320) is near the bottom-right corner
    // and goes to the frame only once that is selected.
    const Case cases[] = {
        {"page content", frame(), {200, 200}, false, FrameHitTarget::page},
        {"context click on content", frame(), {200, 200}, true, FrameHitTarget::frame},
        {"title icon", frame(), {5, 5}, false, FrameHitTarget::titleIcon},
        {"title strip", frame(), {100, 10}, false, FrameHitTarget::frame},
        {"gap below the strip", frame(), {100, 24}, false, FrameHitTarget::page},
        {"hidden buttons", frame(), {205, 5}, false, FrameHitTarget::frame},
        {"copy button",
         with([](auto& s) { s.copyReferenceVisible = true; }),
         {205, 5},
         false,
         FrameHitTarget::copyReferenceButton},
        {"play button",
         with([](auto& s) { s.playVisible = true; }),
         {230, 5},
         false,
         FrameHitTarget::playButton},
        {"corner of a selected frame",
         with([](auto& s) { s.selected = true; }),
         {395, 320},
         false,
         FrameHitTarget::frame},
        {"corner of an unselected frame", frame(), {395, 320}, false, FrameHitTarget::page},
        {"corner in comment mode",
         with([](auto& s) {
             // Comment mode does not take the corner away from a selected frame.
             s.selected = true;
             s.commentMode = true;
         }),
         {395, 320},
         false,
         FrameHitTarget::frame},
        {"pin",
         with([](auto& s) {
             // The click at (98, 98) is 2 outside this rectangle on both axes and still counts, so
             // a pin's hit area reaches beyond its rectangle.
             s.pins = {{100, 100, 28, 28}};
         }),
         {98, 98},
         false,
         FrameHitTarget::commentPin},
        {"notice without a card",
         with([](auto& s) { s.noticeDisplayed = true; }),
         {200, 200},
         false,
         FrameHitTarget::frame},
        {"notice card",
         with([](auto& s) {
             // The card covers y 26 to 146, so a click at y 60 belongs to it.
             s.noticeDisplayed = s.hasNoticeHost = s.noticeHostVisible = true;
             s.noticeHost = {0, 26, 400, 120};
         }),
         {200, 60},
         false,
         FrameHitTarget::notice},
        {"below the notice band",
         with([](auto& s) {
             // The same card, clicked at y 200. The content under a displayed notice goes to the
             // frame and not to the page.
             s.noticeDisplayed = s.hasNoticeHost = s.noticeHostVisible = true;
             s.noticeHost = {0, 26, 400, 120};
         }),
         {200, 200},
         false,
         FrameHitTarget::frame},
        {"editor off",
         with([](auto& s) { s.editorEnabled = false; }),
         {200, 200},
         false,
         FrameHitTarget::frame},
        {"editor off while playing",
         with([](auto& s) {
             // Playing gives the page its clicks back even though the editor is off.
             s.editorEnabled = false;
             s.playing = true;
         }),
         {200, 200},
         false,
         FrameHitTarget::page},
        {"loose layer, move tool",
         with([](auto& s) { s.looseLayer = true; }),
         {200, 200},
         false,
         FrameHitTarget::frame},
        {"loose layer, text tool",
         with([](auto& s) {
             // The text tool needs clicks inside the layer, so they reach the page instead of the
             // frame.
             s.looseLayer = true;
             s.editorTool = "text";
         }),
         {200, 200},
         false,
         FrameHitTarget::page},
        {"loose layer top is content",
         with([](auto& s) {
             // Here the content starts at y 0, so (200, 10) is not on a title strip. The frame
             // still gets the click, as it does elsewhere on a loose layer without an editing
             // tool.
             s.looseLayer = true;
             s.content = {0, 0, 400, 326};
         }),
         {200, 10},
         false,
         FrameHitTarget::frame},
        {"loose layer top, shape tool",
         with([](auto& s) {
             // The same point with the shape tool goes to the page, which shows that the top of a
             // loose layer is treated as content.
             s.looseLayer = true;
             s.content = {0, 0, 400, 326};
             s.editorTool = "shape";
         }),
         {200, 10},
         false,
         FrameHitTarget::page},
        {"presentation top is content",
         with([](auto& s) {
             // A presentation also has its content at the very top, but its clicks reach the page
             // without an editing tool.
             s.presentationPreview = true;
             s.content = {0, 0, 400, 326};
         }),
         {200, 10},
         false,
         FrameHitTarget::page},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(frameHitTarget(c.state, c.point, c.contextClick), c.expected);
    }
}

TEST(FrameMenuTest, EntriesDependOnTheKindOfItem) {
    // Separators are written as a dash, so one comparison covers the titles, their order and where
    // the groups divide.
    auto titles = [](bool story, bool local) {
        std::vector<std::string> out;
        for (const auto& entry : frameMenuEntries(story, local))
            out.push_back(entry.action == FrameMenuAction::separator ? "—" : entry.title);
        return out;
    };
    EXPECT_EQ(titles(true, false),
              (std::vector<std::string>{"Copy to Local Component", "Copy to HTML Frame",
                                        "Copy link to Component", "—", "Duplicate", "Open in Storybook"}));
    EXPECT_EQ(titles(false, true),
              (std::vector<std::string>{"Copy to HTML Frame", "Copy link", "—", "Duplicate"}));
    // An item that is neither a story nor local has nothing to convert, which leaves the link and
    // the duplicate.
    EXPECT_EQ(titles(false, false), (std::vector<std::string>{"Copy link", "—", "Duplicate"}));
}

} // namespace
} // namespace morvex
