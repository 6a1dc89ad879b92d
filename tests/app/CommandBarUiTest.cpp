/*
 * Drives the command bar in a running application with real X key presses and clicks, then looks
 * for the effect in the tab's store, model and canvas. The usual path is to open the bar, wait
 * until its search field has the keyboard, type a query, pick a row with an arrow, press Return
 * and wait until the bar is gone. Effects arrive while the main loop runs, so the checks that
 * depend on them wait for a condition first. Text alone picks no row, which is why Down comes
 * before Return when a typed query is to run a command.
 */
#include "agent/AgentConversation.h"
#include "app/AppShellView.h"
#include "app/CommandBarHost.h"
#include "app/CommandBarSearch.h"
#include "app/CommandBarView.h"
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "store/AppStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/EmptyCanvasWindowTest.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <giomm/menumodel.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

// Whether the keyboard focus of `widget`'s window lies in `widget`.
bool focusIsIn(Gtk::Widget& widget) {
    auto* window = dynamic_cast<Gtk::Window*>(widget.get_root());
    auto* focus = window ? window->get_focus() : nullptr;
    // An entry hands the keyboard to a text widget inside itself, so a focused descendant counts
    // as well as the widget.
    return focus && (focus == &widget || focus->is_ancestor(widget));
}

std::vector<std::string> names(const std::vector<CommandBarCommand>& commands) {
    std::vector<std::string> listed;
    for (const auto& command : commands)
        listed.emplace_back(command.name);
    return listed;
}

// The action of the menu item titled `title` anywhere under `menu`; empty when there is none.
std::string menuAction(const Glib::RefPtr<Gio::MenuModel>& menu, const std::string& title) {
    for (int index = 0; index < menu->get_n_items(); ++index) {
        // Asking for the string type makes an attribute of another type come back null, just like
        // an absent one, so the casts below see strings.
        auto text = Glib::VariantType("s");
        auto label = menu->get_item_attribute(index, Gio::MenuModel::Attribute::LABEL, text);
        auto action = menu->get_item_attribute(index, Gio::MenuModel::Attribute::ACTION, text);
        // A matching item without an action returns the empty string, which the calling level
        // takes for no match, so the search goes on to the items after it.
        if (label &&
            Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get().raw() == title)
            return action ? Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(action).get().raw()
                          : "";
        // Walks depth first: an item can carry a section or a submenu instead of an action, and
        // the first non-empty answer ends the search.
        for (auto link : {Gio::MenuModel::Link::SECTION, Gio::MenuModel::Link::SUBMENU})
            if (auto inner = menu->get_item_link(index, link))
                if (auto found = menuAction(inner, title); !found.empty()) return found;
    }
    return "";
}

// Adds the steps of a person using the bar to the empty canvas window. The helpers that use ASSERT
// return early on failure but cannot stop the test that called them, so callers wrap them in
// ASSERT_NO_FATAL_FAILURE.
class CommandBarUiTest : public EmptyCanvasWindowTest {
  protected:
    // Null while there is no host or the host shows no bar. Look the bar up again after each
    // opening instead of keeping the pointer, since closing takes the view away.
    CommandBarView* bar() {
        auto* host = CommandBarHost::in(tab->shell());
        return host ? host->bar() : nullptr;
    }
    Gtk::Window& window() { return *dynamic_cast<Gtk::Window*>(canvas().get_root()); }

    // Releases Control before anything is typed, as later letters would otherwise arrive as
    // shortcuts. Being mapped is not enough to go on: keys sent before the search field has the
    // focus would land in another widget.
    void openWithKeys() {
        ASSERT_TRUE(m_pointer.holdControl(true));
        ASSERT_TRUE(m_pointer.tapKey(XK_k));
        ASSERT_TRUE(m_pointer.holdControl(false));
        ASSERT_TRUE(runMainLoopUntil([&] { return bar() && bar()->get_mapped(); }));
        ASSERT_TRUE(store().isCommandBarPresented());
        ASSERT_TRUE(runMainLoopUntil([&] { return focusIsIn(bar()->searchField()); }));
    }
    // Types lower-case letters and spaces into the bar, as a person does.
    void type(const std::string& text) {
        // The text already there is kept for the comparison below, so typing can continue an
        // earlier query, as when "s" follows "xyzzy plugh".
        std::string before = bar()->searchField().get_text().raw();
        // The keysyms for a to z are consecutive, so 'd' becomes XK_a + 3. Characters outside a to
        // z and the space would give a wrong key.
        for (char c : text)
            ASSERT_TRUE(m_pointer.tapKey(c == ' ' ? XK_space : XK_a + (c - 'a')));
        ASSERT_TRUE(runMainLoopUntil([&] { return bar()->searchField().get_text().raw() == before + text; }))
            << bar()->searchField().get_text().raw();
    }
    // Has no condition of its own to wait for, because the effect depends on the key, so it lets
    // the main loop run for a fixed time.
    void tap(unsigned long keysym) {
        ASSERT_TRUE(m_pointer.tapKey(keysym));
        settle();
    }
    // The condition is never true, so the loop runs for the full 150 ms. Timing out is the
    // intended end, hence the ignored result.
    void settle() {
        (void)runMainLoopUntil([] { return false; }, std::chrono::milliseconds(150));
    }
    // Waits for both halves of closing: the store's flag is cleared and the view is gone from its
    // host. Checking one alone could let the next opening start too early.
    [[nodiscard]] bool waitUntilClosed() {
        return runMainLoopUntil([&] { return !store().isCommandBarPresented() && !bar(); });
    }
};

TEST_F(CommandBarUiTest, CtrlKOpensTheBarTypingFiltersArrowsPickAndReturnRunsTheCommand) {
    ASSERT_NO_FATAL_FAILURE(openWithKeys());
    // An empty page with both panels shown: nothing to stack, nothing to show.
    EXPECT_EQ(names(bar()->commands()),
              (std::vector<std::string>{"newFile", "comment", "newDesign", "fitCanvas", "hideSidebars"}));
    saveScreenshot(window(), "command-bar-open.png");

    ASSERT_NO_FATAL_FAILURE(type("frame"));
    EXPECT_EQ(names(bar()->commands()), std::vector<std::string>{"newDesign"});
    // Text picks no row until an arrow does: Return would send it to the agent.
    EXPECT_EQ(bar()->selectedIndex(), std::nullopt);
    ASSERT_NO_FATAL_FAILURE(tap(XK_Down));
    EXPECT_EQ(bar()->selectedIndex(), 0u);
    // The caret stayed where typing left it.
    EXPECT_EQ(bar()->searchField().get_position(), 5);
    saveScreenshot(window(), "command-bar-filtered.png");

    ASSERT_NO_FATAL_FAILURE(tap(XK_Return));
    ASSERT_TRUE(waitUntilClosed());
    // The bar may be gone before the command has taken effect, so the new item gets a wait of its
    // own.
    ASSERT_TRUE(runMainLoopUntil([&] { return model().items().size() == 1; }));
    auto frame = model().items().front();
    EXPECT_EQ(frame.canvasKind, HTMLCanvasKind::frame);
    EXPECT_EQ(frame.width, 240);
    EXPECT_EQ(frame.height, 180);
    EXPECT_EQ(canvas().selectedNodeIDs(), std::set<Uuid>{frame.id});
    // One step of the tab's history.
    store().undo();
    EXPECT_TRUE(model().items().empty());
}

TEST_F(CommandBarUiTest, TheFloatingButtonOpensTheBar) {
    auto& button = tab->shell().commandBarButton();
    // A mapped button can still have no width, and the click point is computed from its size, so
    // the test waits for the layout first.
    ASSERT_TRUE(runMainLoopUntil([&] { return button.get_mapped() && button.get_width() > 0; }));
    ASSERT_TRUE(m_pointer.moveTo(button, button.get_width() / 2.0, button.get_height() / 2.0));
    ASSERT_TRUE(m_pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return bar() && bar()->get_mapped(); }));
    EXPECT_TRUE(store().isCommandBarPresented());
    EXPECT_TRUE(runMainLoopUntil([&] { return focusIsIn(bar()->searchField()); }));
    saveScreenshot(window(), "command-bar-from-button.png");
    ASSERT_NO_FATAL_FAILURE(tap(XK_Escape));
    ASSERT_TRUE(waitUntilClosed());
}

TEST_F(CommandBarUiTest, UpFromNoChoiceRunsTheLastCommandAndEscapeCloses) {
    ASSERT_NO_FATAL_FAILURE(openWithKeys());
    ASSERT_NO_FATAL_FAILURE(tap(XK_Up));
    // The blank bar lists five commands, so Up wraps from row 0 to row 4, which is hideSidebars.
    // Return then collapses both panels.
    EXPECT_EQ(bar()->selectedIndex(), 4u);
    ASSERT_NO_FATAL_FAILURE(tap(XK_Return));
    ASSERT_TRUE(waitUntilClosed());
    ASSERT_TRUE(runMainLoopUntil([&] { return store().sidebarCollapsed() && store().inspectorCollapsed(); }));

    // Every opening starts afresh, and lists what the panels allow now.
    ASSERT_NO_FATAL_FAILURE(openWithKeys());
    EXPECT_EQ(bar()->searchField().get_text().raw(), "");
    EXPECT_EQ(bar()->selectedIndex(), std::nullopt);
    EXPECT_EQ(names(bar()->commands()),
              (std::vector<std::string>{"newFile", "comment", "newDesign", "fitCanvas", "showSidebars"}));
    // The text is about the side panels and Return would be the next key, so panels that stay
    // collapsed show that Escape dropped the query without acting on it.
    ASSERT_NO_FATAL_FAILURE(type("side"));
    ASSERT_NO_FATAL_FAILURE(tap(XK_Escape));
    ASSERT_TRUE(waitUntilClosed());
    EXPECT_TRUE(store().sidebarCollapsed() && store().inspectorCollapsed()) << "Escape runs nothing";
    // The keyboard is the canvas's again.
    EXPECT_TRUE(runMainLoopUntil([&] { return focusIsIn(canvas()); }));
}

TEST_F(CommandBarUiTest, ReturnOnABlankBarOpensANewFile) {
    // Counted before the bar opens. The new tab becomes the active one, while tab still refers to
    // the first, so the checks below can tell them apart.
    auto tabsBefore = m_running.delegate().contexts().size();
    ASSERT_NO_FATAL_FAILURE(openWithKeys());
    // Spaces count as a blank query, so Return runs row 0, New File, instead of sending the spaces
    // to the agent.
    ASSERT_NO_FATAL_FAILURE(type("   "));
    ASSERT_NO_FATAL_FAILURE(tap(XK_Return));
    ASSERT_TRUE(waitUntilClosed());
    ASSERT_TRUE(runMainLoopUntil([&] { return m_running.delegate().contexts().size() == tabsBefore + 1; }));
    EXPECT_NE(m_running.delegate().activeContext(), tab);
    // A new canvas: untitled, with only the welcome pages on it.
    const auto& model = m_running.delegate().activeContext()->model();
    EXPECT_FALSE(model.fileURL());
    EXPECT_EQ(model.items().size(), 4u);
    EXPECT_FALSE(model.isDirty());
}

TEST_F(CommandBarUiTest, StackingCommandsReorderTheSelectionAsOneNamedStep) {
    auto frame = [](const std::string& title, double x) {
        return CanvasNode::make(title, x, 100, 200, 120,
                                HTMLArtboardContent{"<main></main>", false, "src/styles.css"});
    };
    // Items are stored from back to front: a later item lies above an earlier one, so the list
    // starts as back, front.
    auto back = *model().add(frame("Back", 100), false);
    auto front = *model().add(frame("Front", 400), false);
    // Nothing selected: the stacking commands are not offered.
    ASSERT_NO_FATAL_FAILURE(openWithKeys());
    ASSERT_NO_FATAL_FAILURE(type("front"));
    // Two items are on the page, so the missing selection is the one thing that holds the command
    // back.
    EXPECT_TRUE(bar()->commands().empty());
    ASSERT_NO_FATAL_FAILURE(tap(XK_Escape));
    ASSERT_TRUE(waitUntilClosed());

    canvas().select(back, true);
    ASSERT_NO_FATAL_FAILURE(openWithKeys());
    ASSERT_NO_FATAL_FAILURE(type("front"));
    ASSERT_EQ(names(bar()->commands()), std::vector<std::string>{"bringToFront"});
    ASSERT_NO_FATAL_FAILURE(tap(XK_Down));
    ASSERT_NO_FATAL_FAILURE(tap(XK_Return));
    ASSERT_TRUE(waitUntilClosed());
    // The last item in the list is the frontmost, so bringing the lower frame to the front turns
    // back, front into front, back.
    ASSERT_TRUE(runMainLoopUntil([&] { return model().items().back().id == back; }));
    EXPECT_EQ(model().items().front().id, front);
    EXPECT_EQ(store().history().undoActionName(), "Bring to Front");
}

TEST_F(CommandBarUiTest, EveryStackingCommandMovesTheSelectionOneWayAsOneNamedStep) {
    auto frame = [](const std::string& title, double x) {
        return CanvasNode::make(title, x, 100, 200, 120,
                                HTMLArtboardContent{"<main></main>", false, "src/styles.css"});
    };
    auto a = *model().add(frame("A", 100), false);
    auto b = *model().add(frame("B", 400), false);
    auto c = *model().add(frame("C", 700), false);
    auto order = [&] {
        std::vector<Uuid> ids;
        for (const auto& item : model().items())
            ids.push_back(item.id);
        return ids;
    };
    // One command to run and the back-to-front order it must leave.
    struct Step {
        Uuid selected;
        std::string query, command, undoName;
        std::vector<Uuid> order;
    };
    // The steps build on each other. Starting from a, b, c, moving a forward gives b, a, c; moving
    // it backward restores a, b, c; sending c to the back gives c, a, b. Reordering the steps
    // means working out every later order again.
    const Step steps[] = {
        {a, "forward", "bringForward", "Bring Forward", {b, a, c}},
        {a, "backward", "sendBackward", "Send Backward", {a, b, c}},
        {c, "to back", "sendToBack", "Send to Back", {c, a, b}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        canvas().select(step.selected, true);
        ASSERT_NO_FATAL_FAILURE(openWithKeys());
        ASSERT_NO_FATAL_FAILURE(type(step.query));
        // The query has to leave exactly one command, since the single Down below picks the first
        // row, whatever it is.
        ASSERT_EQ(names(bar()->commands()), std::vector<std::string>{step.command});
        ASSERT_NO_FATAL_FAILURE(tap(XK_Down));
        ASSERT_NO_FATAL_FAILURE(tap(XK_Return));
        ASSERT_TRUE(waitUntilClosed());
        ASSERT_TRUE(runMainLoopUntil([&] { return order() == step.order; }));
        EXPECT_EQ(store().history().undoActionName(), step.undoName);
    }
}

TEST_F(CommandBarUiTest, TheCommentCommandTurnsTheCanvasToCommentMode) {
    ASSERT_NO_FATAL_FAILURE(openWithKeys());
    ASSERT_NO_FATAL_FAILURE(type("comment"));
    ASSERT_EQ(names(bar()->commands()), std::vector<std::string>{"comment"});
    ASSERT_NO_FATAL_FAILURE(tap(XK_Down));
    ASSERT_NO_FATAL_FAILURE(tap(XK_Return));
    ASSERT_TRUE(waitUntilClosed());
    // The mode lives in two places, the canvas core and the store's active tool, and the command
    // must change both.
    ASSERT_TRUE(runMainLoopUntil([&] { return core().commentMode(); }));
    EXPECT_EQ(store().activeTool(), CanvasTool::comment);
}

TEST_F(CommandBarUiTest, FitCanvasBringsEveryItemIntoView) {
    // The two frames span x from -3000 to 4300, 7300 units in all, so bringing both into view
    // needs another scale.
    for (double x : {-3000.0, 4000.0})
        ASSERT_TRUE(
            model().add(CanvasNode::make("Far", x, 2500, 300, 200,
                                         HTMLArtboardContent{"<main></main>", false, "src/styles.css"}),
                        false));
    auto before = core().camera();
    ASSERT_NO_FATAL_FAILURE(openWithKeys());
    ASSERT_NO_FATAL_FAILURE(type("zoom"));
    ASSERT_NO_FATAL_FAILURE(tap(XK_Down));
    ASSERT_NO_FATAL_FAILURE(tap(XK_Return));
    ASSERT_TRUE(waitUntilClosed());
    // The wait below needs a scale that differs from the one copied earlier; a fit that only moved
    // the camera would run into the timeout.
    ASSERT_TRUE(runMainLoopUntil([&] { return core().camera().scale != before.scale; }));
    for (const auto& item : model().items()) {
        // Converts the item to view coordinates with the current camera. The checks cover the
        // horizontal extent, from the left edge of the canvas to its right edge.
        auto shown = core().camera().toView(CanvasRect{item.x, item.y, item.width, item.height});
        EXPECT_GE(shown.x, 0);
        EXPECT_LE(shown.x + shown.width, canvas().get_width());
    }
}

TEST_F(CommandBarUiTest, TextThatTheAgentCannotTakeKeepsTheBarOpenAndSaysWhy) {
    auto& conversation = tab->agentConversation();
    // While the history loads, a prompt is refused for that reason, so the test lets loading
    // finish before it sends anything.
    ASSERT_TRUE(runMainLoopUntil([&] { return !conversation.historyLoading(); }));
    ASSERT_NO_FATAL_FAILURE(openWithKeys());
    ASSERT_NO_FATAL_FAILURE(type("xyzzy plugh"));
    EXPECT_TRUE(bar()->commands().empty());
    // No agent program is installed for this home: the adapter cannot start.
    ASSERT_NO_FATAL_FAILURE(tap(XK_Return));
    ASSERT_TRUE(runMainLoopUntil([&] { return bar()->submissionError().has_value(); }));
    // The expected message is built from the conversation's own state, so the test does not depend
    // on the wording of the adapter's error.
    EXPECT_EQ(*bar()->submissionError(),
              CommandBarSearch::sendFailure(conversation.historyLoading(), conversation.busy(),
                                            conversation.issue()));
    EXPECT_TRUE(store().isCommandBarPresented());
    saveScreenshot(window(), "command-bar-send-refused.png");
    // Typing again takes the message away.
    ASSERT_NO_FATAL_FAILURE(type("s"));
    EXPECT_EQ(bar()->submissionError(), std::nullopt);
}

TEST_F(CommandBarUiTest, TheViewMenuOpensTheBarAndTheDimmedCanvasClosesIt) {
    auto& application = m_running.app().gtkApplication();
    auto action = menuAction(m_running.delegate().menuBar(), "Open Command Bar");
    ASSERT_EQ(action, "app.open-command-bar");
    EXPECT_EQ(application.get_accels_for_action("app.open-command-bar"),
              std::vector<Glib::ustring>{"<Control>k"});
    // What choosing the item does.
    m_running.command(action.substr(std::string("app.").size()));
    ASSERT_TRUE(runMainLoopUntil([&] { return bar() && bar()->get_mapped(); }));

    // A click beside the panel, on the dimmed library sidebar's Layers tab.
    auto* layers = findButton(tab->shell(), "Layers");
    ASSERT_TRUE(layers);
    graphene_point_t centre =
        GRAPHENE_POINT_INIT(float(layers->get_width()) / 2, float(layers->get_height()) / 2);
    graphene_point_t onBar;
    // The click point is found on the Layers button but given relative to the bar, because the bar
    // is the widget that should receive the click there.
    ASSERT_TRUE(
        gtk_widget_compute_point(GTK_WIDGET(layers->gobj()), GTK_WIDGET(bar()->gobj()), &centre, &onBar));
    ASSERT_TRUE(m_pointer.moveTo(*bar(), onBar.x, onBar.y));
    ASSERT_TRUE(m_pointer.click());
    ASSERT_TRUE(waitUntilClosed());
    // A click that fell through would have switched the sidebar to Layers, so the unchanged agent
    // tab shows that the bar took it.
    EXPECT_EQ(store().librarySidebarTab(), LibrarySidebarTab::agent)
        << "the click reached nothing under the bar";
}

} // namespace
} // namespace morvex::test
