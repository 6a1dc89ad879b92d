/*
 * Takes the Pages list through adding, showing, renaming, deleting and undoing, and checks the
 * model's pages and the store's undo history after the steps. Pointer and key events are sent
 * through XTest where the gesture itself matters; elsewhere the view's methods are called
 * directly. It is one long test whose stages build on each other: the page ids, the name
 * "Checkout" and the page shown carry over from one stage to the next.
 */
#include "document/CanvasModel.h"
#include "sidebar/CanvasLayersView.h"
#include "sidebar/CanvasPagesView.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/sidebar/SidebarFixture.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>

namespace morvex::test {
namespace {

class CanvasPagesTest : public SidebarTest {
  protected:
    CanvasPagesView& pages() { return sidebar->layersList().pages(); }
    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const auto& page : model.pages())
            result.push_back(page.title);
        return result;
    }
    // at() throws when the row is missing, which fails the test instead of reading past the end.
    Gtk::Widget& row(std::size_t index) { return *pages().rows().at(index).widget; }
    // Return in the name field.
    void submitName() { g_signal_emit_by_name(pages().nameField()->gobj(), "activate"); }
    bool nameFieldHasFocus() {
        auto* focus = window->get_focus();
        // A GTK 4 entry gives the keyboard focus to a text widget inside itself, so the focused
        // widget is looked for below the field and not compared with it.
        return pages().nameField() && focus && focus->is_ancestor(*pages().nameField());
    }
};

TEST_F(CanvasPagesTest, PagesAreAddedShownRenamedAndDeletedEachAsOneStep) {
    show();
    selectTab(LibrarySidebarTab::layers);
    ASSERT_EQ(pages().rows().size(), 1u);
    using Items = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(pages().rows()[0].menu->items(), (Items{{"Rename", true}, {"Delete", false}}))
        << "the last page cannot go";

    click(pages().newPageButton());
    settle();
    ASSERT_EQ(titles(), (std::vector<std::string>{"Page 1", "Page 2"}));
    // Pages are followed by id from here on, because renaming changes the titles and deleting
    // shifts the positions.
    auto first = model.pages()[0].id, second = model.pages()[1].id;
    EXPECT_EQ(model.selectedPageID(), second);
    EXPECT_EQ(store->history().undoActionName(), "Add page");
    ASSERT_EQ(pages().rows().size(), 2u);
    EXPECT_EQ(pages().rows()[1].menu->items(), (Items{{"Rename", true}, {"Delete", true}}));

    // A click shows a page and records nothing; a double click names it in place.
    XTestPointer pointer;
    ASSERT_TRUE(pointer.available());
    ASSERT_TRUE(pointer.focusWindow(*sidebar));
    // An equal revision later on proves that nothing was recorded, which the undo name alone could
    // not show.
    auto revision = store->historyRevision();
    ASSERT_TRUE(pointer.moveTo(row(0), 30, row(0).get_height() / 2.0));
    ASSERT_TRUE(pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return model.selectedPageID() == first; }));
    EXPECT_EQ(store->historyRevision(), revision);
    // Far enough apart that the next two clicks are a double click of their own.
    (void)runMainLoopUntil([] { return false; }, std::chrono::milliseconds(800));
    // The pointer has not moved since the first click, so both clicks land on the same row.
    ASSERT_TRUE(pointer.click());
    ASSERT_TRUE(pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return pages().nameField() != nullptr; }));
    EXPECT_EQ(pages().renamingID(), first);
    EXPECT_TRUE(runMainLoopUntil([&] { return nameFieldHasFocus(); })) << "the field takes the keys";
    // The blanks around the name are there to be trimmed: "Checkout" is what the model has to
    // hold.
    pages().nameField()->set_text("  Checkout  ");
    submitName();
    settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Checkout", "Page 2"}));
    EXPECT_EQ(store->history().undoActionName(), "Rename page");
    EXPECT_FALSE(pages().nameField());

    // Blanks keep the name and record nothing; Escape drops what was typed.
    revision = store->historyRevision();
    pages().beginRename(first);
    pages().nameField()->set_text("   ");
    submitName();
    settle();
    EXPECT_EQ(titles()[0], "Checkout");
    EXPECT_EQ(store->historyRevision(), revision);
    pages().beginRename(first);
    pages().nameField()->set_text("Other");
    ASSERT_TRUE(runMainLoopUntil([&] { return nameFieldHasFocus(); }));
    ASSERT_TRUE(pointer.tapKey(XK_Escape));
    // Waiting for focus before the key press matters, since Escape goes to whichever widget has
    // the focus.
    ASSERT_TRUE(runMainLoopUntil([&] { return !pages().nameField(); }));
    settle();
    EXPECT_EQ(titles()[0], "Checkout");

    // While a name is typed, clicks on rows show nothing else.
    pages().beginRename(first);
    pages().switchPage(second);
    EXPECT_EQ(model.selectedPageID(), first);
    // Ends the rename, which would otherwise go on blocking page switches in the steps below.
    pages().cancelRename();

    // Deleting the page shown takes its items and shows the first page left; undo brings all back.
    auto item = addItem(storyArtboard("button--primary"));
    settle();
    // The first page is still the one shown, and it now holds an item, so this deletion has to
    // change the selected page as well.
    ASSERT_TRUE(pages().rows()[0].menu->choose("Delete"));
    settle();
    EXPECT_EQ(titles(), std::vector<std::string>{"Page 2"});
    EXPECT_EQ(model.selectedPageID(), second);
    EXPECT_EQ(store->history().undoActionName(), "Delete page");
    ASSERT_EQ(pages().rows().size(), 1u);
    // One undo has to restore the page, its renamed title and its place ahead of "Page 2".
    store->undo();
    settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Checkout", "Page 2"}));
    // Selects the page explicitly, since items() is read for the page shown and the test does not
    // rely on undo showing it again.
    model.selectPage(first);
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items()[0].id, item);
}

} // namespace
} // namespace morvex::test
