/*
 * Walks through the edit commands in one long scenario against a running application, first with
 * canvas items selected and then with a text field focused. The steps build on one another: the
 * two items of the document become three and four through paste and duplicate, and later counts
 * depend on the earlier deletions and undos. The same commands are sent in both halves, and the
 * keyboard focus decides whether they act on the canvas or on the field's text.
 */
#include "app/AppShellView.h"
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "inspector/SidebarSearchField.h"
#include "sidebar/LibraryFilterBar.h"
#include "sidebar/StoriesSidebarView.h"
#include "store/AppStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/ClipboardText.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

class EditMenuTest : public testing::Test {
  protected:
    TempHome home;
    fs::path document = writeDocument(home.root() / "Edit.morvex", "Edit", {"Landing", "Pricing"});
};

TEST_F(EditMenuTest, CanvasItemsGoThroughTheClipboardWhileTextFieldsKeepTheirShortcuts) {
    RunningApp running({document});
    ASSERT_TRUE(running.waitUntilReady());
    auto tab = running.delegate().activeContext();
    AppStore& store = tab->store();
    CanvasModel& model = tab->model();
    // Looks the action up anew at each call and gives null if the name is unknown or is not a
    // simple action.
    auto action = [&](const char* name) {
        return std::dynamic_pointer_cast<Gio::SimpleAction>(
            running.app().gtkApplication().lookup_action(name));
    };
    EXPECT_FALSE(action("copy")->get_enabled()) << "nothing is selected";
    EXPECT_TRUE(action("paste")->get_enabled());

    // A copy, not a reference, so its id and position can still be compared after the model has
    // changed.
    auto first = model.items().front();
    tab->canvasView().core().select(first.id, true);
    // The action follows the selection on a later pass of the main loop, so its state is waited
    // for.
    ASSERT_TRUE(runMainLoopUntil([&] { return action("copy")->get_enabled(); }));
    running.command("copy");
    // The application's own format must be on the clipboard before the text is read and before
    // paste is sent.
    ASSERT_TRUE(runMainLoopUntil([] {
        return Gdk::Display::get_default()->get_clipboard()->get_formats()->contain_mime_type(
            "app.morvex.canvas-nodes");
    }));
    EXPECT_NE(readClipboardText().value_or("").find("\"Landing\""), std::string::npos)
        << "the items are also plain text";

    running.command("paste");
    ASSERT_TRUE(runMainLoopUntil([&] { return model.items().size() == 3; }));
    auto pasted = model.items().back();
    EXPECT_NE(pasted.id, first.id);
    EXPECT_EQ(pasted.title, "Landing");
    // The copy is shifted by 20 both ways, so it does not hide the item it came from.
    EXPECT_EQ(pasted.x, first.x + 20);
    EXPECT_EQ(pasted.y, first.y + 20);
    EXPECT_EQ(store.history().undoActionName(), "Paste objects");
    // The paste also moves the selection to the new item, which is what the duplicate command
    // below works on.
    EXPECT_EQ(tab->canvasView().core().selectedNodeIDs(), std::set<Uuid>{pasted.id});

    running.command("duplicate");
    ASSERT_EQ(model.items().size(), 4u);
    running.command("delete");
    // Only one item goes, so the duplicate had become the sole selection.
    ASSERT_EQ(model.items().size(), 3u);
    EXPECT_EQ(store.history().undoActionName(), "Delete objects");
    EXPECT_FALSE(action("delete")->get_enabled()) << "the selection went with the items";
    running.command("undo");
    EXPECT_EQ(model.items().size(), 4u);

    // The canvas's own keys reach the same store: an arrow nudges as one step, Delete deletes.
    auto& core = tab->canvasView().core();
    // Copied before the key is pressed, to keep the old position. With Shift held the arrow moves
    // the item by 10.
    auto nudged = model.items().back();
    core.select(nudged.id, true);
    KeyInput arrow;
    arrow.code = KeyCode::rightArrow;
    arrow.modifiers.shift = true;
    ASSERT_TRUE(core.keyDown(arrow));
    EXPECT_EQ(model.items().back().x, nudged.x + 10);
    EXPECT_EQ(store.history().undoActionName(), "Nudge objects");
    KeyInput erase;
    erase.code = KeyCode::deleteBackward;
    ASSERT_TRUE(core.keyDown(erase));
    // Again one item less, which the undo below brings back, so the second half starts with four.
    EXPECT_EQ(model.items().size(), 3u);
    running.command("undo");
    ASSERT_EQ(model.items().size(), 4u);

    // With the search field focused, the same commands edit its text and leave the canvas alone.
    auto& sidebar = tab->shell().librarySidebar();
    sidebar.tabs().tab(2).activate();
    auto& entry = sidebar.filterBar().searchField().entry();
    // A widget that is not mapped yet cannot be relied on to take the focus, so the tab change
    // must be through first.
    ASSERT_TRUE(runMainLoopUntil([&] { return entry.get_mapped(); }));
    // An item is selected on purpose. Were the commands to reach the canvas, copy would put
    // "Landing" on the clipboard in place of "card", and cut would lower the count of four.
    tab->canvasView().core().select(first.id, false);
    entry.set_text("card");
    ASSERT_TRUE(entry.grab_focus());
    // An end of -1 selects up to the end of the text.
    entry.select_region(0, -1);
    running.command("copy");
    EXPECT_EQ(readClipboardText(), "card");
    running.command("cut");
    EXPECT_EQ(entry.get_text(), "");
    EXPECT_EQ(model.items().size(), 4u);
    running.command("paste");
    // The field gets the clipboard's text asynchronously, so it is waited for. The unchanged item
    // count then shows that nothing was pasted on the canvas.
    ASSERT_TRUE(runMainLoopUntil([&] { return entry.get_text() == "card"; }));
    EXPECT_EQ(model.items().size(), 4u);
}

} // namespace
} // namespace morvex::test
