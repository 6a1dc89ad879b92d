/*
 * Feeds presses, drags and releases to the preview core and checks the frame's rectangle, the
 * cursor and the view's event log. The fixture places an HTML frame of 400 × 326 at (100, 100):
 * 300 of content under a title band of 26. A gesture runs through mouseDown and mouseDragged to
 * mouseUp or cancelMoveGesture; the frame follows the drag at once, while the move or resize is
 * reported on release. Points within a frame count y downward, frame rectangles upward. Later
 * tests cover menu commands, copying, play state, delayed sharpening and comment pins.
 */
#include "tests/preview/PreviewCoreFixture.h"

namespace morvex::test {
namespace {

using Pointer = PreviewFrameViewCore::Pointer;

// A press at a point of the frame (y down) with the window location that
// goes with it, for a frame whose top-left corner sits at the window's origin.
Pointer at(const CanvasRect& frame, double x, double y, KeyModifiers modifiers = {}, int clicks = 1) {
    Pointer pointer;
    pointer.point = {x, y};
    // Turns the downward y into the window's upward one. For the frame at (100, 100) of 400 × 326,
    // the point (100, 10) gives (200, 416), which is 10 below the top edge at 426.
    pointer.windowLocation = {frame.x + x, frame.y + frame.height - y};
    pointer.modifiers = modifiers;
    pointer.clickCount = clicks;
    return pointer;
}

// The same press moved by (dx, dy) in canvas directions (y up).
Pointer moved(Pointer pointer, double dx, double dy) {
    pointer.windowLocation.x += dx;
    pointer.windowLocation.y += dy;
    return pointer;
}

class PreviewGestureTest : public PreviewCoreTest {
  protected:
    void SetUp() override {
        make(htmlContentItem());
        view().setFrame({100, 100, 400, 326});
    }
    CanvasRect frame() { return view().frame(); }
};

TEST_F(PreviewGestureTest, AClickOnTheTitleSelectsWithoutMoving) {
    Pointer press = at(frame(), 100, 10);
    EXPECT_EQ(core().mouseDown(press, true), "default");
    EXPECT_TRUE(core().isMovingOrResizing());
    EXPECT_TRUE(core().ownsInteraction());
    core().mouseUp(press);
    EXPECT_EQ(view().events, (std::vector<std::string>{"select"}));
    // A preview opens with the kind of gesture and closes with an empty one, and the close has to
    // come even though nothing moved.
    ASSERT_EQ(view().previews.size(), 2u);
    EXPECT_EQ(view().previews[0].first, CanvasInteraction::Kind::move);
    EXPECT_EQ(view().previews[1].first, std::nullopt);
    EXPECT_EQ(m_surface.focusRequests, 1);
    EXPECT_FALSE(core().ownsInteraction());
}

TEST_F(PreviewGestureTest, AMoveCountsOnlyBeyondTwoPoints) {
    struct Case {
        double dx, dy;
        bool reported;
    };
    const Case cases[] = {{2, 0, false}, {0, -2, false}, {2.5, 0, true}, {-30, 12, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        // The previous case left the frame moved, so it is put back; otherwise the expected 100 +
        // dx would be off.
        view().setFrame({100, 100, 400, 326});
        view().events.clear();
        Pointer press = at(frame(), 100, 10);
        core().mouseDown(press, true);
        core().mouseDragged(moved(press, c.dx, c.dy));
        // The frame follows even a travel too small to count. The limit decides whether the
        // release reports a move, and a travel of exactly 2 does not.
        EXPECT_EQ(frame(), (CanvasRect{100 + c.dx, 100 + c.dy, 400, 326}));
        core().mouseUp(moved(press, c.dx, c.dy));
        bool reported = view().events.size() == 2 && view().events[1].starts_with("move ");
        EXPECT_EQ(reported, c.reported);
    }
}

TEST_F(PreviewGestureTest, TheTopLeftHandleResizesAgainstTheFarCorner) {
    view().setSelected(true);
    // The top-left handle lies on the content's corner, below the title band.
    Pointer press = at(frame(), 0, 26);
    EXPECT_EQ(core().mouseDown(press, true), "nw-resize");
    core().mouseDragged(moved(press, -5, 10));
    // Dragging 5 left and 10 up makes the frame 405 × 336. x drops to 95 so that the right edge
    // stays at 500, and y stays at 100 because it is the bottom edge.
    EXPECT_EQ(frame(), (CanvasRect{95, 100, 405, 336}));
    // The logical size leaves out the title band, 336 - 26 = 310, while the event below carries
    // the whole frame height.
    EXPECT_EQ(view().logicalSize, (CanvasSize{405, 310}));
    core().mouseUp(moved(press, -5, 10));
    EXPECT_EQ(view().events.back(), "resize 405.000000x336.000000");
}

TEST_F(PreviewGestureTest, ShiftResizingKeepsTheContentsShape) {
    view().setSelected(true);
    Pointer press = at(frame(), 400, 200);
    KeyModifiers shift;
    shift.shift = true;
    press.modifiers = shift;
    EXPECT_EQ(core().mouseDown(press, true), "e-resize");
    core().mouseDragged(moved(press, 200, 0));
    // The width grows by 600 / 400 = 1.5, so the content goes from 300 to 450 and the frame to 450
    // + 26 = 476. The extra 150 is shared above and below, which puts y at 100 - 75 = 25.
    EXPECT_EQ(frame(), (CanvasRect{100, 25, 600, 476}));
}

TEST_F(PreviewGestureTest, AResizeReleasedWhereItStartedStillReports) {
    view().setSelected(true);
    Pointer press = at(frame(), 400, 326);
    core().mouseDown(press, true);
    core().mouseUp(press);
    EXPECT_EQ(view().events.back(), "resize 400.000000x326.000000");
}

TEST_F(PreviewGestureTest, ATooSmallResizeIsIgnored) {
    view().setSelected(true);
    Pointer press = at(frame(), 400, 200);
    core().mouseDown(press, true);
    // The drag would leave a width of 0.5. It is dropped as a whole, and the frame keeps its
    // rectangle instead of being clamped to a least size.
    core().mouseDragged(moved(press, -399.5, 0));
    EXPECT_EQ(frame(), (CanvasRect{100, 100, 400, 326}));
}

TEST_F(PreviewGestureTest, HandlesWorkOnlyOnASelectedFrameOutsideCommentMode) {
    EXPECT_FALSE(core().resizeHandle({400, 326}));
    EXPECT_EQ(core().cursorAt({100, 10}), "grab");
    view().setSelected(true);
    EXPECT_EQ(core().cursorAt({400, 326}), "se-resize");
    // Comment mode wins over selection: the handle and the title's grab cursor both go, though the
    // frame is still selected.
    view().setCommentMode(true);
    EXPECT_FALSE(core().resizeHandle({400, 326}));
    EXPECT_FALSE(core().cursorAt({100, 10}));
}

TEST_F(PreviewGestureTest, AnOptionDragMovesACopyAndLeavesTheSource) {
    // The test owns the copy. The callback lends out a pointer to it, which has to stay valid
    // until the release.
    TestFrameView copy(Uuid::random());
    copy.setFrame({100, 100, 400, 326});
    int asked = 0;
    view().callbacks.onOptionDragBegin = [&](const Uuid&) -> CanvasFrameView* {
        ++asked;
        return &copy;
    };
    std::optional<CanvasPoint> dropped;
    view().callbacks.onOptionDragEnd = [&](const Uuid& id, CanvasPoint origin) {
        EXPECT_EQ(id, copy.itemID());
        dropped = origin;
    };
    KeyModifiers option;
    option.option = true;
    Pointer press = at(frame(), 100, 10, option);
    core().mouseDown(press, true);
    core().mouseDragged(moved(press, 3, 0));
    EXPECT_EQ(asked, 0) << "no copy before 4 points of travel";
    core().mouseDragged(moved(press, 40, -20));
    EXPECT_EQ(asked, 1);
    // The copy takes the whole travel from the press, 40 and -20, not just the part after it was
    // made.
    EXPECT_EQ(copy.frame(), (CanvasRect{140, 80, 400, 326}));
    EXPECT_EQ(frame(), (CanvasRect{100, 100, 400, 326}));
    core().mouseUp(moved(press, 40, -20));
    EXPECT_EQ(dropped, (CanvasPoint{140, 80}));
    EXPECT_EQ(view().events, (std::vector<std::string>{"select"})) << "no move of the source";
}

TEST_F(PreviewGestureTest, AShortOptionPressMakesNoCopy) {
    int asked = 0;
    view().callbacks.onOptionDragBegin = [&](const Uuid&) -> CanvasFrameView* {
        ++asked;
        return nullptr;
    };
    KeyModifiers option;
    option.option = true;
    Pointer press = at(frame(), 100, 10, option);
    core().mouseDown(press, true);
    // The distance is about 2.8 points, less than the 4 a copy needs, and the source reports no
    // move either.
    core().mouseDragged(moved(press, 2, 2));
    core().mouseUp(moved(press, 2, 2));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(view().events, (std::vector<std::string>{"select"}));
}

TEST_F(PreviewGestureTest, CancellingPutsTheFrameBack) {
    view().setSelected(true);
    Pointer press = at(frame(), 400, 326);
    core().mouseDown(press, true);
    core().mouseDragged(moved(press, 50, -50));
    // By now the frame is 450 × 376 at (100, 50) with 350 of content, so both the frame and the
    // logical size have to be restored.
    core().cancelMoveGesture();
    EXPECT_EQ(frame(), (CanvasRect{100, 100, 400, 326}));
    EXPECT_EQ(view().logicalSize, (CanvasSize{400, 300}));
    EXPECT_FALSE(core().isMovingOrResizing());
    EXPECT_EQ(view().previews.back().first, std::nullopt);
    // The button is still down when a gesture is cancelled, so its release arrives afterwards and
    // must find no gesture to finish.
    core().mouseUp(press);
    EXPECT_EQ(view().events, (std::vector<std::string>{"select"})) << "a cancelled resize reports nothing";
}

TEST_F(PreviewGestureTest, ACollaboratorsHoldRefusesTheGesture) {
    view().callbacks.canBeginWorkspaceInteraction = [] { return false; };
    Pointer press = at(frame(), 100, 10);
    core().mouseDown(press, true);
    EXPECT_FALSE(core().isMovingOrResizing());
    EXPECT_EQ(view().events, (std::vector<std::string>{"select"}));
}

TEST_F(PreviewGestureTest, APressInHTMLContentOnlySelects) {
    Pointer press = at(frame(), 200, 200);
    EXPECT_FALSE(core().mouseDown(press, true));
    EXPECT_FALSE(core().isMovingOrResizing());
    EXPECT_EQ(view().events, (std::vector<std::string>{"select"}));
}

TEST_F(PreviewGestureTest, AStorysContentMovesTheFrameOnceDraggedWhileItsPageHasNoEditor) {
    make(storyItem());
    core().designEditorBridge().configure(false, true, std::nullopt, false, 1);
    // make has built a new view, so the frame from SetUp has to be set again.
    view().setFrame({100, 100, 400, 326});
    Pointer press = at(frame(), 200, 200);
    core().mouseDown(press, true);
    core().mouseDragged(moved(press, 3, 0));
    EXPECT_EQ(frame().x, 100) << "a press in a story is an inspection until it travels 4 points";
    // Once past the 4 points, the frame takes the full travel of 10 and lands at 110, not at 106.
    core().mouseDragged(moved(press, 10, 0));
    EXPECT_EQ(frame().x, 110);
}

TEST_F(PreviewGestureTest, ANoticeTakesTheClickAsASelection) {
    update(PreviewNotice{"Held", "", "clock", true, std::nullopt, true, std::nullopt});
    Pointer press = at(frame(), 200, 10);
    core().mouseDown(press, true);
    EXPECT_TRUE(core().isMovingOrResizing()) << "the title strip still moves";
    core().mouseUp(press);
    // Clearing the log sets the second press apart. The focus count is not cleared, and its 1
    // comes from the title press.
    view().events.clear();
    core().mouseDown(at(frame(), 200, 200), true);
    EXPECT_EQ(view().events, (std::vector<std::string>{"select"}));
    EXPECT_EQ(m_surface.focusRequests, 1) << "the notice shortcut does not take the keyboard";
}

TEST_F(PreviewGestureTest, AThumbnailClickSelectsButNeverMoves) {
    core().activateFromThumbnail(at(frame(), 100, 10));
    EXPECT_FALSE(core().isMovingOrResizing());
    EXPECT_EQ(view().events, (std::vector<std::string>{"select"}));
}

TEST_F(PreviewGestureTest, TheMenuSelectsAndRoutesItsCommands) {
    // Building the menu selects the frame as a side effect, before a command is performed.
    auto entries = core().artboardMenu();
    EXPECT_EQ(view().events, (std::vector<std::string>{"select"}));
    EXPECT_EQ(entries.size(), 3u);
    core().perform(FrameMenuAction::duplicate);
    core().perform(FrameMenuAction::copyLink);
    EXPECT_EQ(view().events.back(), "duplicate");
    EXPECT_EQ(m_surface.clipboard, (std::vector<std::string>{"link:" + m_item.id.toString()}));
}

TEST_F(PreviewGestureTest, CopyingTheReferenceShowsItForAMoment) {
    core().copyReference();
    EXPECT_EQ(m_surface.clipboard, (std::vector<std::string>{"reference:" + m_item.id.toString()}));
    EXPECT_TRUE(core().referenceCopied());
    // The mark lasts 1200 steps of the test clock: still there after 1199, gone with the next one.
    advance(1199);
    EXPECT_TRUE(core().referenceCopied());
    advance(1);
    EXPECT_FALSE(core().referenceCopied());

    view().callbacks.onCopyReference = [](const Uuid&) -> std::optional<std::string> { return std::nullopt; };
    // With no reference to copy, the clipboard keeps its one earlier entry and the mark does not
    // come up.
    core().copyReference();
    EXPECT_FALSE(core().referenceCopied());
    EXPECT_EQ(m_surface.clipboard.size(), 1u);
}

TEST_F(PreviewGestureTest, PlayingSwitchesThePageAndItsFocus) {
    core().togglePlay();
    EXPECT_EQ(view().events, (std::vector<std::string>{"playToggle"})) << "the canvas decides";
    make(storyItem());
    std::size_t scripts = browser().evaluated.size();
    view().setPlaying(true);
    // The order of the two scripts is part of the check. Their ?. calls do nothing on a page that
    // has not defined the function.
    EXPECT_EQ(std::vector<std::string>(browser().evaluated.begin() + scripts, browser().evaluated.end()),
              (std::vector<std::string>{"window.__morvexSetComponentPlaying?.(true)",
                                        "window.__morvexDesignEditor?.setPreviewing(true)"}));
    EXPECT_TRUE(browser().focusPermitted);
    EXPECT_TRUE(core().designEditorBridge().previewing);
    view().setPlaying(true);
    EXPECT_EQ(browser().evaluated.size(), scripts + 2) << "the same value again runs nothing";
    view().setPlaying(false);
    EXPECT_FALSE(browser().focusPermitted);
}

TEST_F(PreviewGestureTest, PlayingCachedMarkupLoadsTheLiveStory) {
    FrameViewSetup setup;
    setup.staticHTML = "<p>cached</p>";
    make(storyItem(), setup);
    // Captured markup runs no preview scripts, so it cannot be played, and the core replaces it
    // with the live page.
    view().setPlaying(true);
    EXPECT_FALSE(core().presentation().showsCachedHTML());
    EXPECT_EQ(browser().loadedURLs.size(), 1u);
}

TEST_F(PreviewGestureTest, ThePageRendersSharpOnceTheZoomSettles) {
    FrameViewSetup setup;
    setup.canvasRenderingScale = 2;
    make(storyItem(), setup);
    FrameViewUpdate zoomed;
    zoomed.item = m_item;
    zoomed.scale = 0.5;
    core().update(zoomed);
    EXPECT_EQ(core().scaleHost(), (ScaleHostGeometry{{200, 150}, {400, 300}, 1}));
    zoomed.scale = 3;
    core().update(zoomed);
    // The shown size follows the zoom at once, 400 × 3 = 1200, while the page keeps its 400 × 300
    // and is merely stretched.
    EXPECT_EQ(core().scaleHost(), (ScaleHostGeometry{{1200, 900}, {400, 300}, 1})) << "scaled while zooming";
    advance(249);
    EXPECT_EQ(browser().zoom, 1);
    advance(1);
    // 250 steps after the last zoom the page is laid out at 800 × 600. The zoom of 3 is capped at
    // 2, and the remaining 1.5 is left to scaling: 800 × 1.5 = 1200.
    EXPECT_EQ(core().scaleHost(), (ScaleHostGeometry{{1200, 900}, {800, 600}, 2}))
        << "capped by the rendering scale";
    EXPECT_EQ(browser().zoom, 2);
}

TEST_F(PreviewGestureTest, ResizingOrZoomingLaysTheCommentPinsOutWithoutReloading) {
    std::size_t loads = browser().loadedHTML.size();
    CanvasNode resized = m_item;
    resized.width = 600;
    core().updateGeometry(resized, view().zoomScale);
    EXPECT_EQ(view().logicalSize, (CanvasSize{600, 300}));
    EXPECT_EQ(view().commentOverlayLayouts, 1);
    core().updateGeometry(resized, view().zoomScale * 2);
    EXPECT_EQ(view().commentOverlayLayouts, 2) << "zooming moves the pins too";
    // view().zoomScale already holds the doubled value here, so this passes the current size and
    // zoom again, not the first ones.
    core().updateGeometry(resized, view().zoomScale);
    EXPECT_EQ(view().commentOverlayLayouts, 2) << "nothing changed, nothing moves";
    EXPECT_EQ(browser().loadedHTML.size(), loads);
}

} // namespace
} // namespace morvex::test
