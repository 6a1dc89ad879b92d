/*
 * Clicks through the comment controls of a running app window with a simulated pointer, once for
 * the card that floats over the canvas and once for the inspector's section. Both tests start from
 * the single HTML frame the fixture adds, post comments through the store, and poll the main loop
 * until the widgets show the change. Results are read back from the store, the model, the
 * clipboard and the agent composer's draft. Within a test the steps run in order, since each
 * starts from the selection, folding or comment status the previous one left.
 */
#include "agent/views/AgentComposerView.h"
#include "agent/views/AgentPanelView.h"
#include "app/AppShellView.h"
#include "app/InspectorColumn.h"
#include "canvas/CanvasOverlayView.h"
#include "preview/FrameCommentPins.h"
#include "preview/PreviewFrameView.h"
#include "sidebar/StoriesSidebarView.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/support/ui/ClipboardText.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <functional>
#include <gtkmm.h>
#include <vector>

namespace morvex::test {
namespace {

using namespace std::chrono_literals;

// The shown buttons under `root` whose tooltip is `title`, as icon buttons are titled.
std::vector<Gtk::Button*> buttonsTitled(Gtk::Widget& root, const std::string& title) {
    std::vector<Gtk::Button*> found;
    // The lambda calls itself, so it needs a named std::function: an `auto` lambda cannot refer to
    // itself while its type is being deduced.
    std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
        // Buttons that are in the tree but not mapped are passed over, so the size of the result
        // counts what is on show.
        if (auto* button = dynamic_cast<Gtk::Button*>(&widget);
            button && button->get_mapped() && button->get_tooltip_text() == Glib::ustring(title))
            found.push_back(button);
        // A widget is tested before its children, which gives the result depth-first tree order.
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            visit(*child);
    };
    visit(root);
    return found;
}

// The point is in the widget's own coordinates: a button of 80 by 24 is clicked at (40, 12). A
// widget with no size yet gives (0, 0), so callers wait for it to be mapped first. If the move
// fails, no click is sent.
bool clickCentreOf(XTestPointer& pointer, Gtk::Widget& widget) {
    return pointer.moveTo(widget, widget.get_width() / 2.0, widget.get_height() / 2.0) && pointer.click();
}

class CommentsChromeUiTest : public EmptyCanvasWindowTest {
  protected:
    void SetUp() override {
        EmptyCanvasWindowTest::SetUp();
        // A fatal assertion in the base only leaves the base's SetUp, so this one must stop by
        // itself before it touches the window.
        if (HasFatalFailure()) return;
        m_running.delegate().documentWindow()->set_default_size(1500, 950);
        item = *model().add(
            CanvasNode::make("Checkout", 0, 0, 400, 300, HTMLArtboardContent{"<main>Checkout</main>"}),
            false);
    }

    CanvasOverlayView& overlay() {
        // Only direct children of the canvas are searched. The function has to return a reference,
        // so when there is none it records the failure and ends the whole test process.
        for (auto* child = canvas().get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = dynamic_cast<CanvasOverlayView*>(child)) return *found;
        ADD_FAILURE() << "the canvas has no floating comments column";
        std::abort();
    }

    std::string composerText() {
        auto* panel = tab->shell().librarySidebar().agentPanel();
        // No panel reads as an empty draft, which lets callers poll this before the agent panel
        // exists.
        if (!panel) return {};
        return panel->composer().draftEditor().get_buffer()->get_text();
    }

    Uuid item;
};

// The card over the canvas copies the request for an agent outside, drafts
// it in the agent panel and then folds away, folds away by its close button
// and comes back, and only its own controls take clicks.
TEST_F(CommentsChromeUiTest, FloatingCardCopiesDraftsFoldsAndLetsOtherClicksThrough) {
    auto& column = overlay();
    EXPECT_FALSE(column.get_visible()) << "no open comment yet";
    auto comment = store().addComment(item, {40, 40}, "Button label is cut off");
    ASSERT_TRUE(comment);
    auto& floating = column.floatingComments();
    auto& card = floating.header();
    // The width is waited for as well, since clicks aim at a centre worked out from the allocated
    // size.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return column.get_visible() && card.get_mapped() && card.get_width() > 0; }));
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(canvas().gobj())));
    saveScreenshot(*m_running.delegate().documentWindow(), "comments-floating-card.png");

    ASSERT_TRUE(clickCentreOf(m_pointer, card.copyButton()));
    // The label change is the sign that the click was handled, so the clipboard is read only after
    // it.
    ASSERT_TRUE(runMainLoopUntil([&] { return card.copyButton().get_label() == "Copied"; }));
    EXPECT_EQ(readClipboardText(), store().resolveCommentsCopyText());
    // The feedback goes back after a moment.
    ASSERT_TRUE(runMainLoopUntil([&] { return card.copyButton().get_label() == "Copy prompt"; },
                                 std::chrono::seconds(5)));

    ASSERT_TRUE(clickCentreOf(m_pointer, card.sendButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return card.sendButton().get_label() == "Draft opened"; }));
    // The draft is polled apart from the button's label, so neither has to come first. The
    // comment's id in the text shows which comment was drafted.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return composerText().find(comment->toString()) != std::string::npos;
    })) << composerText();
    EXPECT_EQ(store().librarySidebarTab(), LibrarySidebarTab::agent);
    // Its work done, the card folds away; its button brings it back.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return floating.collapsed() && floating.reopenButton().get_mapped(); }));
    EXPECT_FALSE(card.get_visible());
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(canvas().gobj())));
    ASSERT_TRUE(clickCentreOf(m_pointer, floating.reopenButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return !floating.collapsed() && card.get_mapped(); }));
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(canvas().gobj())));

    // Closing by hand must end in the same folded state as sending did, with the comment still
    // open, so the column stays and the card can return.
    ASSERT_TRUE(clickCentreOf(m_pointer, card.closeButton()));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return floating.collapsed() && floating.reopenButton().get_mapped(); }));
    EXPECT_FALSE(card.get_visible());
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(canvas().gobj())));
    ASSERT_TRUE(clickCentreOf(m_pointer, floating.reopenButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return !floating.collapsed() && card.get_mapped(); }));

    // Beside the card, inside the floating view, a click reaches the canvas:
    // it takes the selection away from the item.
    canvas().select(item, true);
    // Without a selection to begin with, the wait for an empty one below would pass at once.
    ASSERT_EQ(store().selectedItemID(), item);
    auto placed = card.get_allocation();
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(canvas().gobj())));
    // The point is given in the coordinates of the column's parent: with the column at (1000, 0)
    // and the card 12 down, it is (1004, 32), near the column's left edge.
    EXPECT_FALSE(column.isOverControl(column.get_allocation().get_x() + 4,
                                      column.get_allocation().get_y() + placed.get_y() + 20));
    // This aims 6 to the left of the card at half its height: a card at (16, 12) that is 200 high
    // gives (10, 112).
    ASSERT_TRUE(m_pointer.moveTo(floating, placed.get_x() - 6, placed.get_y() + placed.get_height() / 2.0) &&
                m_pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return !store().selectedItemID(); }));

    // This was the only open comment, so the whole column hides and not just the card.
    ASSERT_TRUE(store().resolveComment(*comment));
    ASSERT_TRUE(runMainLoopUntil([&] { return !column.get_visible(); }));
}

// The inspector lists the page's open comments, and each row's buttons act
// on its comment through the store, so every change can be undone.
TEST_F(CommentsChromeUiTest, InspectorSectionListsOpenCommentsAndActsOnThem) {
    auto& section = tab->shell().inspectorColumn().comments();
    EXPECT_FALSE(section.get_visible());
    // The order of the two calls matters: later checks read this comment as `comments()[0]` and
    // take its row's buttons as the first match.
    auto first = store().addComment(item, {10, 10}, "First thought");
    auto second = store().addComment(item, {20, 20}, "Second thought");
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(runMainLoopUntil([&] { return section.get_mapped() && section.get_width() > 0; }));
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(section.gobj())));
    saveScreenshot(*m_running.delegate().documentWindow(), "comments-inspector-section.png");

    // Rows keep the document's order: the first row's buttons come first.
    auto* resolveWithAgent = findButton(section, "Resolve with Agent");
    ASSERT_TRUE(resolveWithAgent);
    ASSERT_TRUE(clickCentreOf(m_pointer, *resolveWithAgent));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return composerText().find(first->toString()) != std::string::npos; }));
    // The second id must be missing, which shows that the button sends its own row's comment and
    // not the whole list.
    EXPECT_EQ(composerText().find(second->toString()), std::string::npos);

    // With the selection cleared first, only Locate can account for the item being selected
    // afterwards.
    canvas().select(std::nullopt, true);
    auto* locate = findButton(section, "Locate");
    ASSERT_TRUE(locate);
    ASSERT_TRUE(clickCentreOf(m_pointer, *locate));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().selectedItemID() == item; }));

    // Edit opens the frame's own composer on the comment; Escape closes it unchanged.
    auto composing = [&] {
        // The frame is looked up again on each poll. One that is not mounted, or is another kind
        // of view, counts as not composing.
        auto mounted = core().artboards().find(item);
        auto* frame = mounted == core().artboards().end()
                          ? nullptr
                          : dynamic_cast<PreviewFrameView*>(mounted->second.get());
        return frame && frame->commentPins().isComposing();
    };
    auto* edit = findButton(section, "Edit");
    ASSERT_TRUE(edit);
    ASSERT_TRUE(clickCentreOf(m_pointer, *edit));
    ASSERT_TRUE(runMainLoopUntil(composing, 10s)) << "the comment opens in its frame's composer";
    ASSERT_TRUE(m_pointer.tapKey(XK_Escape));
    ASSERT_TRUE(runMainLoopUntil([&] { return !composing(); }));
    EXPECT_EQ(model().comments()[0].text, "First thought");

    auto* archive = findButton(section, "Archive");
    ASSERT_TRUE(archive);
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(section.gobj())));
    ASSERT_TRUE(clickCentreOf(m_pointer, *archive));
    // Archiving keeps the comment in the model and changes its status, so it can still be read at
    // index 0.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return model().comments()[0].status == CanvasComment::Status::resolved; }));
    EXPECT_EQ(store().history().undoActionName(), AppStore::kResolveCommentUndoName);

    // The remaining row is the second comment's; its trash asks first.
    std::vector<Gtk::Button*> trashes;
    // Both rows had such a button, so waiting for exactly one makes sure the archived row has gone
    // and `front()` is the second comment's.
    ASSERT_TRUE(runMainLoopUntil([&] {
        trashes = buttonsTitled(section, "Delete comment");
        return trashes.size() == 1;
    }));
    auto* trash = trashes.front();
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(section.gobj())));
    ASSERT_TRUE(clickCentreOf(m_pointer, *trash));
    auto* alert = waitForAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(answerAlert(*alert, "Delete"));
    // The count drops from two to one, and the one left is resolved, so the section has nothing
    // open to list and hides.
    ASSERT_TRUE(runMainLoopUntil([&] { return model().comments().size() == 1; }));
    EXPECT_EQ(model().comments()[0].id, *first);
    ASSERT_TRUE(runMainLoopUntil([&] { return !section.get_visible(); }));

    // The first undo brings back the deleted comment and the second reopens the archived one.
    store().undo();
    store().undo();
    ASSERT_EQ(model().comments().size(), 2u);
    EXPECT_EQ(model().comments()[0].status, CanvasComment::Status::open);
    ASSERT_TRUE(runMainLoopUntil([&] { return section.get_visible(); }));
}

} // namespace
} // namespace morvex::test
