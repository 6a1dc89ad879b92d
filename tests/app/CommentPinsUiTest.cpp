/*
 * Exercises comments on an HTML frame as a person would, with real pointer moves and keys, and
 * compares the model's comments with the pins shown on the frame. The fixture adds one frame whose
 * page holds a button and waits until the page is ready, so the tests can click known points in
 * its content. From there a comment is written, edited, resolved, moved with its frame, deleted
 * and saved, with undo and redo in between. Other tests cover cancelling, where the composer opens
 * near a covered edge, and comments spoken while Ctrl is held. Views are looked up again after
 * changes that can replace them, whereas the comment's ID stays the same.
 */
#include "app/AppShellView.h"
#include "app/CanvasToolsView.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "preview/CommentComposerView.h"
#include "preview/CommentPeekView.h"
#include "preview/CommentPinView.h"
#include "preview/FrameCommentPins.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewFrameViewCore.h"
#include "speech/SpeechSource.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/speech/SpokenRecording.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <cmath>
#include <fstream>
#include <gtkmm.h>
#include <sstream>

namespace morvex::test {
namespace {

using namespace std::chrono_literals;

// The centre of a widget, in an ancestor's coordinates, within the pin's
// 2-point border either way.
CanvasPoint centreIn(Gtk::Widget& widget, Gtk::Widget& ancestor) {
    graphene_point_t centre = GRAPHENE_POINT_INIT(widget.get_width() / 2.f, widget.get_height() / 2.f);
    graphene_point_t out = GRAPHENE_POINT_INIT(0.f, 0.f);
    // The conversion fails when the two widgets share no ancestor. The failure is recorded and the
    // point stays at the origin, so later comparisons fail too instead of reading stray values.
    EXPECT_TRUE(gtk_widget_compute_point(widget.gobj(), ancestor.gobj(), &centre, &out));
    return {out.x, out.y};
}

// A widget can be mapped before it has a size. Measuring or clicking it then would use a centre
// worked out from zero width.
bool laidOut(Gtk::Widget& widget) {
    return widget.get_mapped() && widget.get_allocation().get_width() > 0;
}

// Window fixture with one frame, "Checkout", 420 by 300 at the origin. Its accessors read the
// current state at each call, so they can be used inside wait conditions.
class CommentPinsUiTest : public EmptyCanvasWindowTest {
  protected:
    void SetUp() override {
        EmptyCanvasWindowTest::SetUp();
        // An ASSERT that fails in the base set-up returns from that function alone, so the rest
        // must be skipped here before it uses a window that may not exist.
        if (HasFatalFailure()) return;
        m_running.delegate().documentWindow()->set_default_size(1500, 950);
        CanvasNode node = htmlItem("Checkout", 0, 0, 420, 300);
        // The 60px padding places the button near the page's top left. The content point (110, 90)
        // used below falls on it, while (350, 250) is blank page inside the frame.
        std::get<HTMLArtboardContent>(node.content) = HTMLArtboardContent{
            "<main style=\"padding:60px\"><button id=\"buy\" style=\"font-size:28px;padding:24px 40px\">Buy "
            "now</button></main>",
            false, "src/styles.css"};
        item = *model().add(node, false);
        ASSERT_TRUE(
            runMainLoopUntil([&] { return frame() && frame()->get_mapped() && frame()->get_width() > 0; }));
        // Being mounted comes first and the page's content later. Before the ready phase there is
        // no button to hover or click.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return frame()->presentation().phase == FramePresentation::Phase::ready; }, 30s));
    }

    // Null when the item has no mounted preview, as after the frame is deleted. The helpers that
    // dereference it need a mounted frame.
    PreviewFrameView* frame() {
        auto mounted = core().artboards().find(item);
        return mounted == core().artboards().end() ? nullptr
                                                   : dynamic_cast<PreviewFrameView*>(mounted->second.get());
    }
    FrameCommentPins& pins() { return frame()->commentPins(); }
    // The composer object can outlive its use: once closed it may still be there but hidden, so
    // existence alone is not enough.
    bool composerShown() { return pins().composer() && pins().composer()->get_visible(); }

    // The frame point of a content point, as the frame lays out now.
    CanvasPoint framePointOf(CanvasPoint content) {
        // The title band is added after scaling, since it is not part of the page: at zoom 0.5
        // with a band of 20, content (110, 90) lies at frame point (55, 65).
        return {content.x * frame()->zoomScale, content.y * frame()->zoomScale + pins().titleBand()};
    }

    void typeText(const std::string& text) {
        // Works for lower-case letters, whose keysyms equal their character codes, and for the
        // space. Nothing here holds Shift, so capitals are not supported.
        for (char letter : text)
            ASSERT_TRUE(m_pointer.tapKey(letter == ' ' ? XK_space : static_cast<unsigned long>(letter)));
    }
    // Control is held around one key and released again, so text typed afterwards is not taken for
    // shortcuts.
    void chord(unsigned long keysym) {
        ASSERT_TRUE(m_pointer.holdControl(true));
        ASSERT_TRUE(m_pointer.tapKey(keysym));
        ASSERT_TRUE(m_pointer.holdControl(false));
    }
    // Returns a pointer into the model's list, good until the list changes, so callers ask again
    // after edits. Null means that the item is gone.
    const CanvasNode* findItem() {
        for (const auto& node : model().items())
            if (node.id == item) return &node;
        return nullptr;
    }
    // A missing frame counts as no pins, which lets a wait run across the frame's deletion and
    // return.
    std::size_t pinCount() { return frame() ? pins().pins().size() : 0; }
    // The tests in which this is used have one comment at most, so the first one stands for the
    // comment in question.
    const CanvasComment* comment() {
        return model().comments().empty() ? nullptr : &model().comments().front();
    }

    Uuid item;
};

TEST_F(CommentPinsUiTest, ACommentIsPlacedWrittenEditedAndKeptAsUndoableSteps) {
    auto& window = *m_running.delegate().documentWindow();
    auto& palette = tab->shell().toolPalette();

    // The palette's comment tool turns the canvas to comment mode.
    ASSERT_TRUE(m_pointer.moveTo(palette.toolButton(CanvasTool::comment), 10, 10) && m_pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return core().commentMode(); }));
    EXPECT_EQ(store().activeTool(), CanvasTool::comment);
    EXPECT_TRUE(frame()->commentMode());

    // A click on the button in the frame's page opens the composer there,
    // about that button, and selects nothing.
    CanvasPoint onButton = framePointOf({110, 90});
    ASSERT_TRUE(m_pointer.moveTo(*frame(), onButton.x, onButton.y));
    // The page answers a hover with a delay. Waiting for the outline before the click means the
    // element under the pointer is known.
    ASSERT_TRUE(runMainLoopUntil([&] { return pins().highlightedElement().has_value(); }, 10s))
        << "hovering the page outlines the element a comment would be about";
    ASSERT_TRUE(m_pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return composerShown(); }, 10s));
    EXPECT_FALSE(core().selectedID()) << "a comment click selects nothing";
    EXPECT_TRUE(frame()->ownsInteraction()) << "the frame stays live while a comment is written";
    saveScreenshot(window, "comment-pins-1-composer.png");

    typeText("bigger label");
    ASSERT_TRUE(m_pointer.tapKey(XK_Return));
    ASSERT_TRUE(runMainLoopUntil([&] { return comment() != nullptr && pinCount() == 1; }));
    EXPECT_EQ(comment()->text, "bigger label");
    EXPECT_EQ(comment()->itemID, item);
    EXPECT_NEAR(comment()->x, 110, 2);
    EXPECT_NEAR(comment()->y, 90, 2);
    ASSERT_TRUE(comment()->element);
    EXPECT_EQ(comment()->element->tag, "button");
    EXPECT_FALSE(composerShown());
    EXPECT_EQ(store().history().undoActionName(), "Add comment");
    // Pins are keyed by comment ID, so the ID is kept to find the current pin view after undo,
    // redo or a move.
    Uuid commentID = comment()->id;
    CommentPinView& pin = *pins().pins().begin()->second;
    ASSERT_TRUE(runMainLoopUntil([&] { return laidOut(pin); }));
    // Positions are read after a paint, when the pin has its final place on the frame.
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(frame()->gobj())));
    CanvasPoint pinCentre = centreIn(pin, *frame());
    // The pin is centred on the clicked point, within three points for its border and rounding.
    EXPECT_NEAR(pinCentre.x, onButton.x, 3);
    EXPECT_NEAR(pinCentre.y, onButton.y, 3);
    saveScreenshot(window, "comment-pins-2-pin.png");

    // Ctrl-Z takes the comment and its pin away; redo brings both back.
    chord(XK_z);
    ASSERT_TRUE(runMainLoopUntil([&] { return comment() == nullptr && pinCount() == 0; }));
    store().redo();
    ASSERT_TRUE(runMainLoopUntil([&] { return comment() != nullptr && pinCount() == 1; }));

    // Resting on the pin shows its peek; leaving it hides the peek again.
    CommentPinView& hovered = *pins().pins().at(commentID);
    ASSERT_TRUE(runMainLoopUntil([&] { return laidOut(hovered); }));
    ASSERT_TRUE(m_pointer.moveTo(hovered, 14, 14));
    ASSERT_TRUE(runMainLoopUntil([&] { return pins().peek() && pins().peek()->get_visible(); }));
    EXPECT_EQ(pins().peek()->bodyLabel().get_text(), "bigger label");
    // Being visible comes before the final size, so the screenshot waits until the peek has its
    // full width of 260.
    ASSERT_TRUE(runMainLoopUntil([&] { return pins().peek()->get_allocation().get_width() == 260; }));
    saveScreenshot(window, "comment-pins-3-peek.png");
    // Still on the frame but far from the pin, so it is leaving the pin, not the frame, that hides
    // the peek.
    ASSERT_TRUE(m_pointer.moveTo(*frame(), 380, 280));
    ASSERT_TRUE(runMainLoopUntil([&] { return !pins().peek()->get_visible(); }));

    // Escape leaves comment mode for the select tool; a click on the pin
    // edits the comment in place.
    ASSERT_TRUE(m_pointer.tapKey(XK_Escape));
    ASSERT_TRUE(runMainLoopUntil([&] { return !core().commentMode(); }));
    EXPECT_EQ(store().activeTool(), CanvasTool::select);
    CommentPinView& shownPin = *pins().pins().at(commentID);
    ASSERT_TRUE(runMainLoopUntil([&] { return laidOut(shownPin); }));
    ASSERT_TRUE(m_pointer.moveTo(shownPin, 14, 14) && m_pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return composerShown(); }, 10s));
    EXPECT_EQ(pins().composer()->text(), "bigger label");
    // Ctrl-A selects the old text, so typing replaces it. Without it the new word would join
    // "bigger label".
    chord(XK_a);
    typeText("huge");
    ASSERT_TRUE(m_pointer.tapKey(XK_Return));
    ASSERT_TRUE(runMainLoopUntil([&] { return comment() && comment()->text == "huge"; }));
    EXPECT_EQ(model().comments().size(), 1u) << "an edit posts no new comment";
    EXPECT_EQ(store().history().undoActionName(), "Edit comment");
    store().undo();
    ASSERT_TRUE(runMainLoopUntil([&] { return comment() && comment()->text == "bigger label"; }));
    store().redo();
    ASSERT_TRUE(runMainLoopUntil([&] { return comment() && comment()->text == "huge"; }));

    // Reply, resolve, reopen and delete: each one step, the pin following.
    ASSERT_TRUE(store().replyToComment(commentID, "on it", "Reviewer"));
    // The model changes within the call, so it can be checked at once. The pins follow while the
    // main loop runs, and their checks wait.
    EXPECT_EQ(comment()->replies.size(), 1u);
    store().undo();
    EXPECT_TRUE(comment()->replies.empty());
    ASSERT_TRUE(store().resolveComment(commentID));
    ASSERT_TRUE(runMainLoopUntil([&] { return pinCount() == 0; })) << "a resolved thread shows no pin";
    store().undo();
    ASSERT_TRUE(runMainLoopUntil([&] { return pinCount() == 1; }));
    ASSERT_TRUE(store().resolveComment(commentID));
    ASSERT_TRUE(store().reopenComment(commentID));
    ASSERT_TRUE(runMainLoopUntil([&] { return pinCount() == 1; }));
    // Takes back the reopening alone: the comment is resolved again and loses its pin. If
    // resolving and reopening shared one step, the pin would still be there.
    store().undo();
    ASSERT_TRUE(runMainLoopUntil([&] { return pinCount() == 0; }));
    store().redo();
    ASSERT_TRUE(runMainLoopUntil([&] { return pinCount() == 1; }));
    ASSERT_TRUE(store().deleteComment(commentID));
    ASSERT_TRUE(runMainLoopUntil([&] { return comment() == nullptr && pinCount() == 0; }));
    store().undo();
    ASSERT_TRUE(runMainLoopUntil([&] { return comment() != nullptr && pinCount() == 1; }));

    // Editing from elsewhere (the inspector) opens the same composer; Escape in it cancels.
    core().editCommentInline(commentID);
    // The composer is filled with the stored text, so a cancelled edit has something to discard;
    // the comment must still read "huge" afterwards.
    ASSERT_TRUE(runMainLoopUntil([&] { return composerShown(); }, 10s));
    EXPECT_EQ(pins().composer()->text(), "huge");
    ASSERT_TRUE(m_pointer.tapKey(XK_Escape));
    ASSERT_TRUE(runMainLoopUntil([&] { return !composerShown(); }));
    EXPECT_EQ(comment()->text, "huge");

    // Dragging the frame by its title carries the pin along.
    CommentPinView& before = *pins().pins().at(commentID);
    ASSERT_TRUE(runMainLoopUntil([&] { return laidOut(before); }));
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(frame()->gobj())));
    CanvasPoint pinOnCanvas = centreIn(before, canvas());
    double startItemX = findItem()->x;
    CanvasPoint grab = centreIn(*frame(), canvas());
    // Moves from the frame's centre up to 10 points below its top edge, on the title. With a
    // height of 300 and a centre at y = 400, the top is at 250 and the grab point at 400 - 140 =
    // 260.
    grab.y -= frame()->get_height() / 2.0 - 10;
    ASSERT_TRUE(m_pointer.moveTo(canvas(), grab.x, grab.y) && m_pointer.press());
    // Six moves of 25 by 10 points carry the pointer 150 right and 60 down, the distances expected
    // below. Changing the steps means changing those numbers.
    for (int step = 1; step <= 6; ++step) {
        ASSERT_TRUE(m_pointer.moveTo(canvas(), grab.x + step * 25, grab.y + step * 10));
        ASSERT_TRUE(runMainLoopUntil([] { return true; }));
    }
    ASSERT_TRUE(m_pointer.release());
    // Waits for the model and not just the view, as the item's new place is what the following
    // checks read.
    ASSERT_TRUE(runMainLoopUntil([&] { return findItem() && findItem()->x != startItemX; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return frame() && pinCount() == 1; }));
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(frame()->gobj())));
    const CanvasNode& moved = *findItem();
    CanvasPoint after = centreIn(*pins().pins().at(commentID), canvas());
    double zoom = frame()->zoomScale;
    // The item moves in canvas units and the pointer in screen points, so the difference is
    // scaled: at zoom 0.5, 300 units are 150 points.
    EXPECT_NEAR((moved.x - startItemX) * zoom, 150, 3) << "the frame followed the pointer";
    EXPECT_NEAR(after.x - pinOnCanvas.x, 150, 3) << "the pin followed its frame";
    EXPECT_NEAR(after.y - pinOnCanvas.y, 60, 3);
    // The comment is stored relative to the frame's content, so moving the frame must not rewrite
    // it.
    EXPECT_NEAR(comment()->x, 110, 2) << "the comment keeps its place in the content";
    saveScreenshot(window, "comment-pins-4-moved.png");

    // Deleting the frame takes its comment along; undo brings both back.
    core().select(item, true);
    ASSERT_TRUE(m_pointer.tapKey(XK_Delete));
    // The comment must leave the model together with its frame. One undo then has to restore both,
    // so the two removals belong to the same step.
    ASSERT_TRUE(runMainLoopUntil([&] { return !findItem() && model().comments().empty(); }));
    EXPECT_FALSE(frame());
    store().undo();
    ASSERT_TRUE(runMainLoopUntil([&] { return frame() && comment() && pinCount() == 1; }));

    // The comment survives saving and reading the file again.
    ASSERT_TRUE(model().save());
    std::ifstream file(m_document);
    std::stringstream bytes;
    bytes << file.rdbuf();
    // Decodes the bytes on disk instead of asking the model, so the text, the owning item and the
    // element are shown to be written to the file and read back.
    auto reopened = decodeMorvexDocument(bytes.str());
    ASSERT_TRUE(reopened) << reopened.error().message;
    ASSERT_EQ(reopened->comments.size(), 1u);
    EXPECT_EQ(reopened->comments.front().text, "huge");
    EXPECT_EQ(reopened->comments.front().itemID, item);
    ASSERT_TRUE(reopened->comments.front().element);
    EXPECT_EQ(reopened->comments.front().element->tag, "button");
}

TEST_F(CommentPinsUiTest, TheCKeyChoosesTheCommentToolAndACancelledComposerPostsNothing) {
    canvas().grab_focus();
    ASSERT_TRUE(m_pointer.tapKey(XK_c));
    ASSERT_TRUE(runMainLoopUntil([&] { return core().commentMode(); }));
    EXPECT_EQ(store().activeTool(), CanvasTool::comment);

    // The element outline follows the pointer and leaves with it.
    CanvasPoint onButton = framePointOf({110, 90});
    ASSERT_TRUE(m_pointer.moveTo(*frame(), onButton.x, onButton.y));
    ASSERT_TRUE(runMainLoopUntil([&] { return pins().highlightedElement().has_value(); }, 10s));
    // 60 points beyond the frame's right edge, at the same height, so the pointer has left the
    // page.
    ASSERT_TRUE(m_pointer.moveTo(*frame(), frame()->get_width() + 60, onButton.y));
    ASSERT_TRUE(runMainLoopUntil([&] { return !pins().highlightedElement().has_value(); }));

    // Inside the 420 by 300 content but clear of the button: the composer must open for blank page
    // space too.
    CanvasPoint blank = framePointOf({350, 250});
    ASSERT_TRUE(m_pointer.moveTo(*frame(), blank.x, blank.y) && m_pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return composerShown(); }, 10s));
    typeText("   ");
    ASSERT_TRUE(m_pointer.tapKey(XK_Return));
    ASSERT_TRUE(runMainLoopUntil([] { return true; }));
    EXPECT_TRUE(composerShown()) << "a blank comment is never posted";
    EXPECT_TRUE(model().comments().empty());

    // The composer's cancel button closes it; nothing was written.
    ASSERT_TRUE(runMainLoopUntil([&] { return pins().composer()->get_width() > 0; }));
    auto& composer = *pins().composer();
    // The cancel button is found by its distance from the bottom right corner, 51 points left and
    // 23 up. A change to the composer's button row or margins has to be carried over here.
    ASSERT_TRUE(m_pointer.moveTo(composer, composer.get_width() - 51, composer.get_height() - 23) &&
                m_pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return !composerShown(); }));
    EXPECT_TRUE(model().comments().empty());
    // The fixture adds its frame straight to the model, outside the store's history, so the
    // history is still empty if the cancelled comment left no step.
    EXPECT_FALSE(store().canUndo()) << "nothing to undo";
}

// The composer of a comment by a frame's corner opens where it can be read:
// inside the canvas the inspector leaves uncovered, and above the artboard
// beside the frame.
TEST_F(CommentPinsUiTest, TheComposerStaysInTheVisibleCanvasAboveItsNeighbours) {
    // Its 300 units span y from -340 to -40, leaving a gap of 40 to the frame at y = 0. That puts
    // it just below the frame on the screen, where the open composer will overlap it.
    auto neighbour = *model().add(htmlItem("Neighbour", 0, -340, 420, 300), false);
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto mounted = core().artboards().find(neighbour);
        auto* view =
            mounted == core().artboards().end() ? nullptr : dynamic_cast<Gtk::Widget*>(mounted->second.get());
        return view && laidOut(*view);
    }));
    // The frame's right edge 40 points left of the inspector.
    auto insets = canvas().viewportInsets();
    const CanvasNode* checkout = findItem();
    ASSERT_TRUE(checkout);
    // Scale 1 is set first, because the frame's place on the screen depends on it. The frame is
    // then measured and moved sideways by the distance that is missing.
    CanvasCamera camera{1, core().camera().translation};
    core().setCamera(camera);
    CanvasRect onScreen = core().screenRect(*checkout);
    // For a canvas 1200 wide, a right inset of 280 and a frame ending at 700, the shift is 1200 -
    // 280 - 40 - 700 = 180, so the frame ends at 880, 40 short of the inspector at 920.
    camera.translation.x += canvas().get_width() - insets.right - 40 - (onScreen.x + onScreen.width);
    core().setCamera(camera);
    ASSERT_TRUE(runMainLoopUntil([&] { return frame()->zoomScale == 1 && laidOut(*frame()); }));

    canvas().grab_focus();
    ASSERT_TRUE(m_pointer.tapKey(XK_c));
    ASSERT_TRUE(runMainLoopUntil([&] { return core().commentMode(); }));
    // 20 units from the right edge and 10 from the bottom of the content, so a composer opened
    // here has little room before the inspector and the neighbour.
    CanvasPoint corner = framePointOf({400, 290});
    ASSERT_TRUE(m_pointer.moveTo(*frame(), corner.x, corner.y) && m_pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return composerShown() && laidOut(*pins().composer()); }, 10s));
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(canvas().gobj())));
    saveScreenshot(*m_running.delegate().documentWindow(), "comment-composer-in-view.png");

    auto& composer = *pins().composer();
    graphene_rect_t bounds;
    // Measured in the canvas's coordinates, the same ones that the insets and the pick below use.
    ASSERT_TRUE(gtk_widget_compute_bounds(composer.gobj(), canvas().gobj(), &bounds));
    EXPECT_GE(bounds.origin.x, insets.left);
    EXPECT_LE(bounds.origin.x + bounds.size.width, canvas().get_width() - insets.right)
        << "the composer ends left of the inspector";
    // It reaches below the frame, over the neighbour underneath (canvas y grows
    // upward), and is what a click there hits.
    CanvasPoint low{bounds.origin.x + 10, bounds.origin.y + bounds.size.height - 6};
    auto* hit = canvas().pick(low.x, low.y);
    ASSERT_TRUE(hit);
    // Picking returns the innermost widget at the point, so a child of the composer is as good as
    // the composer itself.
    EXPECT_TRUE(hit == &composer || hit->is_ancestor(composer)) << "hit " << G_OBJECT_TYPE_NAME(hit->gobj());

    // Closed, the frame goes back below its neighbour.
    ASSERT_TRUE(m_pointer.tapKey(XK_Escape));
    ASSERT_TRUE(runMainLoopUntil([&] { return !composerShown(); }));
    auto* neighbourView = dynamic_cast<Gtk::Widget*>(core().artboards().at(neighbour).get());
    ASSERT_TRUE(neighbourView);
    bool neighbourAbove = false;
    // GTK draws later siblings over earlier ones. Finding the neighbour after the frame in the
    // child order therefore means that it lies on top again.
    for (auto* child = frame()->get_next_sibling(); child; child = child->get_next_sibling())
        neighbourAbove = neighbourAbove || child == neighbourView;
    EXPECT_TRUE(neighbourAbove);
}

// A sentence read aloud stands in for the microphone before the application
// starts, since the canvas asks once whether it can hear.
class SpokenCommentEnvironment {
  protected:
    // Sets the variable in the constructor and not in SetUp, so that it is in place before base
    // classes named after this one are even constructed.
    SpokenCommentEnvironment() : m_recording(readAloudSentence().recording) {
        setenv(SpeechSource::kTestRecordingVariable, m_recording.c_str(), 1);
    }
    // The environment belongs to the whole process, so the variable is removed again for the tests
    // that run afterwards.
    ~SpokenCommentEnvironment() { unsetenv(SpeechSource::kTestRecordingVariable); }
    std::filesystem::path m_recording;
};

// The order of the bases matters: the environment is constructed first and destroyed last, so the
// recording is set for as long as the window fixture exists. Swapping them would let the fixture
// be built without it.
class VoiceCommentUiTest : protected SpokenCommentEnvironment, public CommentPinsUiTest {
  protected:
    // Real time passes with the main loop running, as a person holding a key.
    void hold(std::chrono::milliseconds duration) {
        // The limit is one second longer than the duration, so the wait normally ends because the
        // time has passed and not by running out, which would fail the assertion.
        auto until = std::chrono::steady_clock::now() + duration;
        ASSERT_TRUE(
            runMainLoopUntil([&] { return std::chrono::steady_clock::now() >= until; }, duration + 1s));
    }
};

TEST_F(VoiceCommentUiTest, CtrlHeldOverAnElementPinsWhatWasSaidAndAnotherModifierCancels) {
    ASSERT_TRUE(std::filesystem::exists(m_recording))
        << "scripts/install-deps.sh installs Debian's recorded speech";
    auto& palette = tab->shell().toolPalette();
    ASSERT_TRUE(m_pointer.moveTo(palette.toolButton(CanvasTool::comment), 10, 10) && m_pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return core().commentMode(); }));
    CanvasPoint onButton = framePointOf({110, 90});
    ASSERT_TRUE(m_pointer.moveTo(*frame(), onButton.x, onButton.y));
    // The spoken comment is about the element under the pointer, so the outline has to be there
    // before Ctrl goes down.
    ASSERT_TRUE(runMainLoopUntil([&] { return pins().highlightedElement().has_value(); }, 10s));

    // Ctrl alone, held while speaking, for as long as the three seconds the
    // sentence lasts: the comment is pinned where the press was.
    ASSERT_TRUE(m_pointer.holdControl(true));
    hold(3s);
    ASSERT_TRUE(m_pointer.holdControl(false));
    // The text arrives some time after the key is released, once the speech has been turned into
    // words, hence the longer wait.
    ASSERT_TRUE(runMainLoopUntil([&] { return comment() != nullptr; }, 20s)) << "the spoken comment arrives";
    // Recognition need not be perfect: six words of the sentence in the right order are enough.
    // The text heard is printed when there are fewer.
    EXPECT_GE(wordsHeardInOrder(readAloudSentence().words, comment()->text), 6u) << comment()->text;
    EXPECT_EQ(comment()->itemID, item);
    EXPECT_NEAR(comment()->x, 110, 2);
    EXPECT_NEAR(comment()->y, 90, 2);
    EXPECT_TRUE(comment()->element.has_value()) << "about the button under the pointer";
    ASSERT_TRUE(runMainLoopUntil([&] { return pinCount() == 1; }));
    EXPECT_EQ(store().history().undoActionName(), "Add comment");

    // Shift joining Ctrl cancels the recording: nothing is added, ever.
    ASSERT_TRUE(m_pointer.holdControl(true));
    // Long enough for the hold to be under way, so that Shift interrupts a recording instead of
    // forming a key combination from the start.
    hold(600ms);
    ASSERT_TRUE(m_pointer.holdKey(XK_Shift_L, true));
    ASSERT_TRUE(m_pointer.holdKey(XK_Shift_L, false));
    ASSERT_TRUE(m_pointer.holdControl(false));
    // A missing comment can only be shown by waiting. Five seconds give a wrongly kept recording
    // time to turn up, and the count must still be the one from the first hold.
    hold(5s);
    EXPECT_EQ(model().comments().size(), 1u);
    EXPECT_TRUE(core().commentMode()) << "the shortcut leaves comment mode alone";
}

} // namespace
} // namespace morvex::test
