/*
 * Sends real keys and clicks to a running window and checks what the canvas makes of them:
 * nudging, deleting, choosing tools, panning, cancelling a drawing and playing an item.
 * CanvasKeyboardUiTest starts with two frames, and keys reach the canvas only once focusCanvas has
 * given it the focus. PlayOverlayUiTest swaps the frames for three stories in a row and starts
 * play with the item's own button, after which keys and clicks belong to the played page. State is
 * read from core(), store() and model() after a wait, since input arrives as events through the
 * main loop.
 */
#include "app/AppShellView.h"
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasPlayOverlay.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewFrameViewCore.h"
#include "store/AppStore.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

// A story of the stand-in Storybook page: a green box that counts clicks.
CanvasNode boxStory(const std::string& title, double x, double y, double width, double height) {
    // The fixture page is loaded from the source tree by a file URL, so no Storybook server has to
    // run.
    std::string storybook = "file://" + sourcePath("tests/preview/fixtures/storybook").string();
    return CanvasNode::make(title, x, y, width, height,
                            StoryArtboardContent{storybook, "stub--box", {}, {}, std::nullopt});
}

CanvasNode htmlItem(const std::string& title, const CanvasRect& frame) {
    return CanvasNode::make(title, frame.x, frame.y, frame.width, frame.height,
                            HTMLArtboardContent{"<main></main>", false, "src/styles.css"});
}

// Lets the application handle what is already on its way, for `time`.
void settle(std::chrono::milliseconds time = std::chrono::milliseconds(300)) {
    (void)runMainLoopUntil([] { return false; }, time);
}

// Searches depth first, testing a child before what lies inside it. The root itself is not tested,
// and null means that nothing matched.
template <typename Widget>
Widget* findDescendant(Gtk::Widget& root, const std::function<bool(Widget&)>& test) {
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* match = dynamic_cast<Widget*>(child); match && test(*match)) return match;
        if (auto* found = findDescendant(*child, test)) return found;
    }
    return nullptr;
}

// The position is taken from the widget's current size, so the widget has to be laid out already.
bool centreOf(XTestPointer& pointer, Gtk::Widget& widget) {
    return pointer.moveTo(widget, widget.get_width() / 2.0, widget.get_height() / 2.0);
}

class CanvasKeyboardUiTest : public EmptyCanvasWindowTest {
  protected:
    // The frames have the same size and y, with 100 points between them, and nothing is selected
    // at first.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EmptyCanvasWindowTest::SetUp());
        landing = *model().add(htmlItem("Landing", {100, 100, 200, 120}), false);
        pricing = *model().add(htmlItem("Pricing", {400, 100, 200, 120}), false);
    }

    Gtk::Window& window() { return *dynamic_cast<Gtk::Window*>(canvas().get_root()); }
    // Throws for an id that has left the model, so it is called for items that still exist.
    CanvasRect frameOf(const Uuid& id) { return model().resolvedFrames().at(id); }

    bool tapWith(unsigned long modifier, unsigned long key) {
        return m_pointer.holdKey(modifier, true) && m_pointer.tapKey(key) &&
               m_pointer.holdKey(modifier, false);
    }
    // The canvas has the keyboard, as after a press on it.
    void focusCanvas() {
        canvas().grab_focus();
        // Focus is confirmed before returning, otherwise the first key of a test could go to
        // another widget.
        ASSERT_TRUE(runMainLoopUntil([&] { return canvas().has_focus(); }));
    }

    Uuid landing, pricing;
};

TEST_F(CanvasKeyboardUiTest, ArrowsNudgeOnePressAtATimeAndDeleteRemovesTheSelection) {
    core().select(landing, true);
    ASSERT_NO_FATAL_FAILURE(focusCanvas());
    CanvasRect start = frameOf(landing);
    // Adding the two frames may have left steps in the history, so later counts are relative to
    // this one.
    std::size_t steps = store().history().undoCount();

    ASSERT_TRUE(m_pointer.tapKey(XK_Left));
    ASSERT_TRUE(m_pointer.tapKey(XK_Left));
    // Each arrow press moves one point, so two of them put the frame 2 to the left of its start.
    ASSERT_TRUE(runMainLoopUntil([&] { return frameOf(landing).x == start.x - 2; }));
    ASSERT_TRUE(tapWith(XK_Shift_L, XK_Up));
    ASSERT_TRUE(runMainLoopUntil([&] { return frameOf(landing).y == start.y + 10; }))
        << "Shift moves 10 points, up on the canvas";
    EXPECT_EQ(store().history().undoCount(), steps + 3) << "one undo step per press";
    EXPECT_EQ(store().history().undoActionName(), "Nudge objects");
    // The last press was Shift+Up, so undo takes back its 10 points and leaves the 2 points to the
    // left in place.
    m_running.command("undo");
    EXPECT_EQ(frameOf(landing).y, start.y);
    EXPECT_EQ(frameOf(landing).x, start.x - 2) << "undo takes back one press";

    ASSERT_TRUE(m_pointer.tapKey(XK_Delete));
    ASSERT_TRUE(runMainLoopUntil([&] { return model().items().size() == 1; }));
    EXPECT_EQ(model().items().front().id, pricing);
    // Read again because the undo and the delete have both changed the count since the start.
    steps = store().history().undoCount();
    ASSERT_TRUE(m_pointer.tapKey(XK_BackSpace));
    // Nothing should come of this key, so there is no condition to wait for and a fixed time
    // passes instead.
    settle();
    EXPECT_EQ(model().items().size(), 1u) << "nothing selected, nothing deleted";
    EXPECT_EQ(store().history().undoCount(), steps);
}

TEST_F(CanvasKeyboardUiTest, LettersEscapeAndSpaceDriveToolsSelectionAndTheHand) {
    ASSERT_NO_FATAL_FAILURE(focusCanvas());
    struct Case {
        unsigned long key;
        CanvasTool tool;
    };
    // The select tool comes last, so each press changes the tool and the loop ends on the one the
    // following steps start from.
    for (auto [key, tool] : {Case{XK_t, CanvasTool::text}, Case{XK_f, CanvasTool::frame},
                             Case{XK_r, CanvasTool::shape}, Case{XK_v, CanvasTool::select}}) {
        ASSERT_TRUE(m_pointer.tapKey(key));
        // `tool` is a structured binding, and the capture makes a plain variable of it for the
        // lambda.
        EXPECT_TRUE(runMainLoopUntil([&, tool = tool] { return core().activeTool() == tool; }))
            << static_cast<int>(tool);
        EXPECT_EQ(store().activeTool(), tool) << "the store follows the canvas's tool";
    }

    // c chooses the comment tool; Escape leaves comment mode for the select tool.
    ASSERT_TRUE(m_pointer.tapKey(XK_c));
    ASSERT_TRUE(runMainLoopUntil([&] { return core().commentMode(); }));
    EXPECT_EQ(store().activeTool(), CanvasTool::comment);
    ASSERT_TRUE(m_pointer.tapKey(XK_Escape));
    // Comment mode has to end first; the tools of the core and the store are then both back on
    // select without a further wait.
    ASSERT_TRUE(runMainLoopUntil([&] { return !core().commentMode(); }));
    EXPECT_EQ(core().activeTool(), CanvasTool::select);
    EXPECT_EQ(store().activeTool(), CanvasTool::select);

    ASSERT_TRUE(m_pointer.tapKey(XK_h));
    ASSERT_TRUE(runMainLoopUntil([&] { return core().handMode(); }));
    ASSERT_TRUE(m_pointer.tapKey(XK_v));
    ASSERT_TRUE(runMainLoopUntil([&] { return !core().handMode(); })) << "a tool change ends the hand";

    // Space held: a drag anywhere on the canvas pans it, even over an item.
    ASSERT_TRUE(m_pointer.holdKey(XK_space, true));
    // The press must find the space key already registered, otherwise it would act as an ordinary
    // press with the select tool.
    ASSERT_TRUE(runMainLoopUntil([&] { return core().spaceHeld(); }));
    CanvasPoint translation = core().camera().translation;
    // From 700, 500 to 800, 560 the pointer goes 100 right and 60 down. Upward y turns the 60 down
    // into -60 for the camera's translation.
    ASSERT_TRUE(m_pointer.moveTo(canvas(), 700, 500));
    ASSERT_TRUE(m_pointer.press());
    ASSERT_TRUE(m_pointer.moveTo(canvas(), 760, 540));
    ASSERT_TRUE(m_pointer.moveTo(canvas(), 800, 560));
    ASSERT_TRUE(m_pointer.release());
    // Space is let go after the button, so the whole drag runs as a pan.
    ASSERT_TRUE(m_pointer.holdKey(XK_space, false));
    ASSERT_TRUE(runMainLoopUntil([&] { return !core().spaceHeld(); }));
    EXPECT_NEAR(core().camera().translation.x, translation.x + 100, 0.01);
    EXPECT_NEAR(core().camera().translation.y, translation.y - 60, 0.01) << "the canvas y grows upward";
    EXPECT_EQ(model().items().size(), 2u) << "the press drew nothing";

    // One Escape has two effects here: it drops the selection and leaves the text tool.
    core().select(landing, true);
    ASSERT_TRUE(m_pointer.tapKey(XK_t));
    ASSERT_TRUE(m_pointer.tapKey(XK_Escape));
    ASSERT_TRUE(runMainLoopUntil([&] { return core().selectedNodeIDs().empty(); }));
    EXPECT_EQ(core().activeTool(), CanvasTool::select) << "Escape returns to the select tool";
}

TEST_F(CanvasKeyboardUiTest, EscapeEndsADrawingWithoutAnItem) {
    ASSERT_NO_FATAL_FAILURE(focusCanvas());
    ASSERT_TRUE(m_pointer.tapKey(XK_f));
    ASSERT_TRUE(runMainLoopUntil([&] { return core().activeTool() == CanvasTool::frame; }));
    ASSERT_TRUE(m_pointer.moveTo(canvas(), 300, 650));
    ASSERT_TRUE(m_pointer.press());
    ASSERT_TRUE(m_pointer.moveTo(canvas(), 380, 720));
    // The outline proves that a drawing is under way, so Escape has something to cancel.
    ASSERT_TRUE(runMainLoopUntil([&] { return core().drawingOutline().has_value(); }));
    ASSERT_TRUE(m_pointer.tapKey(XK_Escape));
    ASSERT_TRUE(runMainLoopUntil([&] { return !core().drawingOutline(); }));
    // The button is released after Escape, the moment at which a drawing that was still alive
    // would become an item.
    ASSERT_TRUE(m_pointer.release());
    ASSERT_TRUE(runMainLoopUntil([&] { return core().activeTool() == CanvasTool::select; }));
    EXPECT_EQ(model().items().size(), 2u) << "the cancelled drawing made no item";
}

// Stories are 400 by 300 at x 0, 500 and 1000, so left, middle and right are also the order in
// which play steps through them. fitAll brings the row into view, and the middle story is awaited
// as mounted.
class PlayOverlayUiTest : public CanvasKeyboardUiTest {
  protected:
    void SetUp() override {
        CanvasKeyboardUiTest::SetUp();
        // Stories side by side, to step between, in place of the frames.
        model().remove({landing, pricing});
        left = *model().add(boxStory("Left", 0, 0, 400, 300), false);
        middle = *model().add(boxStory("Middle", 500, 0, 400, 300), false);
        right = *model().add(boxStory("Right", 1000, 0, 400, 300), false);
        canvas().fitAll();
        ASSERT_TRUE(runMainLoopUntil([&] { return core().artboards().contains(middle); }));
    }

    // Valid only while an item is playing, as the play view is dereferenced without a check.
    PreviewFrameView& playView() { return dynamic_cast<PreviewFrameView&>(*core().playView()); }
    // Runs a script in the played page and gives its result as JSON: the number 1 comes back as 1,
    // the string a as "a" with its quotes. A failed script gives an empty string.
    std::string evaluate(const std::string& script) {
        auto answer = waitForCallback<Result<std::string>>(
            [&](auto done) { playView().core().webView()->evaluateJavaScript(script, done); });
        return answer && *answer ? **answer : "";
    }
    // True once the core, the overlay and the play view agree on the item and the overlay has a
    // size. The order protects the later terms: the overlay is tested for null before it is asked
    // anything, and playView() comes last.
    bool playing(const Uuid& id) {
        return core().playingItemID() == id && canvas().playOverlay() &&
               canvas().playOverlay()->get_mapped() && canvas().playOverlay()->get_width() > 0 &&
               playView().itemID() == id;
    }
    // Presses the item's own play button on the canvas.
    void pressPlay(const Uuid& id) {
        core().select(id, true);
        auto& frame = dynamic_cast<PreviewFrameView&>(*core().artboards().at(id));
        Gtk::Button* play = nullptr;
        // The button is looked for again on each pass until it is mapped within the item's view.
        ASSERT_TRUE(runMainLoopUntil([&] {
            play = findDescendant<Gtk::Button>(frame, [](Gtk::Button& button) {
                return button.has_css_class("play") && button.get_mapped();
            });
            return play != nullptr;
        }));
        // The click goes to a screen position, so the button has to be painted where its size says
        // it is.
        ASSERT_TRUE(waitForPaint(GTK_WIDGET(play->gobj())));
        // A move before the press, so the button knows the pointer is over it.
        ASSERT_TRUE(m_pointer.moveTo(*play, play->get_width() / 2.0 + 1, play->get_height() / 2.0));
        ASSERT_TRUE(centreOf(m_pointer, *play));
        ASSERT_TRUE(m_pointer.click());
        ASSERT_TRUE(runMainLoopUntil([&] { return playing(id); })) << "the play button plays the item";
    }

    Uuid left, middle, right;
};

TEST_F(PlayOverlayUiTest, ThePlayedPageTakesPointerAndKeysOverTheDimmedCanvas) {
    ASSERT_NO_FATAL_FAILURE(pressPlay(middle));
    CanvasPlayOverlay& overlay = *canvas().playOverlay();
    auto& shell = *dynamic_cast<AppShellView*>(canvas().get_parent());
    // The overlay is a child of the shell and not of the canvas, and has the shell's full size.
    EXPECT_EQ(overlay.get_parent(), &shell) << "the overlay dims the canvas and its side panels";
    EXPECT_EQ(overlay.get_width(), shell.get_width());
    EXPECT_EQ(overlay.get_height(), shell.get_height());
    ASSERT_TRUE(runMainLoopUntil([&] { return playView().core().presentation().isReady(); }));
    graphene_rect_t placed;
    ASSERT_TRUE(
        gtk_widget_compute_bounds(GTK_WIDGET(playView().gobj()), GTK_WIDGET(overlay.gobj()), &placed));
    // A shell 1200 wide leaves 800 beside the page of 400, so the page begins at x 400.
    EXPECT_NEAR(placed.origin.x, (shell.get_width() - 400) / 2.0, 1) << "a smaller page is centred";
    EXPECT_EQ(placed.size.width, 400);
    saveScreenshot(window(), "play-overlay.png");

    // A click and a key reach the played page.
    evaluate("window.keys = ''; addEventListener('keydown', (e) => { window.keys += e.key; }); true");
    ASSERT_TRUE(centreOf(m_pointer, playView()));
    ASSERT_TRUE(m_pointer.click());
    // The count is kept by the page itself, so 1 means that the click arrived there exactly once.
    ASSERT_TRUE(runMainLoopUntil([&] { return evaluate("window.clicks") == "1"; }));
    ASSERT_TRUE(m_pointer.tapKey(XK_a));
    ASSERT_TRUE(runMainLoopUntil([&] { return evaluate("window.keys") == "\"a\""; }));
    ASSERT_TRUE(m_pointer.tapKey(XK_Delete));
    // The page logs key names one after another, so Delete is appended to the earlier a. On the
    // canvas the same key would have removed the selected story.
    EXPECT_TRUE(runMainLoopUntil([&] { return evaluate("window.keys") == "\"aDelete\""; }));
    EXPECT_EQ(model().items().size(), 3u) << "keys while playing never edit the canvas";

    // Ctrl-Right and Ctrl-Left step to the neighbours, Ctrl-Right at the end stays.
    ASSERT_TRUE(tapWith(XK_Control_L, XK_Right));
    ASSERT_TRUE(runMainLoopUntil([&] { return playing(right); }));
    // Pressed at the last story, where it should change nothing. The next Ctrl-Left then leads to
    // the middle; had play wrapped round to the left story, the middle would not be reached.
    ASSERT_TRUE(tapWith(XK_Control_L, XK_Right));
    ASSERT_TRUE(tapWith(XK_Control_L, XK_Left));
    ASSERT_TRUE(runMainLoopUntil([&] { return playing(middle); }));
    ASSERT_TRUE(tapWith(XK_Control_L, XK_Left));
    ASSERT_TRUE(runMainLoopUntil([&] { return playing(left); }));

    // Escape ends play; the keyboard is the canvas's again.
    ASSERT_TRUE(m_pointer.tapKey(XK_Escape));
    // Both are awaited: the core forgets the item and the canvas lets go of the overlay.
    ASSERT_TRUE(runMainLoopUntil([&] { return !core().playingItemID() && !canvas().playOverlay(); }));
    // The selection has followed play from the middle story to the left one, and Escape leaves it
    // there, unlike an Escape on the canvas.
    EXPECT_EQ(core().selectedID(), left) << "Escape only ended play";
    ASSERT_TRUE(runMainLoopUntil([&] { return canvas().has_focus(); }));
}

TEST_F(PlayOverlayUiTest, AClickOnTheBackdropEndsPlay) {
    ASSERT_NO_FATAL_FAILURE(pressPlay(right));
    CanvasPlayOverlay& overlay = *canvas().playOverlay();
    // Close to the lower left corner of the overlay, in widget coordinates with y downward, and so
    // beside the centred page.
    ASSERT_TRUE(m_pointer.moveTo(overlay, 20, overlay.get_height() - 20));
    ASSERT_TRUE(m_pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return !core().playingItemID() && !canvas().playOverlay(); }));
    EXPECT_EQ(model().items().size(), 3u);
}

} // namespace
} // namespace morvex::test
