/*
 * Drives the pages list of a running app with real pointer and key input, and checks the list, the
 * canvas model and the undo history against one another. One test takes a page through adding,
 * switching, renaming, deleting and undoing, so each stage depends on the state the one before it
 * left. The other saves a document showing its middle page and looks for that page again after a
 * reopen and after a second app start in the same temporary home. Input is handled by the main
 * loop, so the tests wait for a condition before reading what a click or key did.
 */
#include "app/AppShellView.h"
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "sidebar/CanvasLayersView.h"
#include "sidebar/CanvasPagesView.h"
#include "sidebar/StoriesSidebarView.h"
#include "store/AppStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/canvas/XTestPointer.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;

CanvasPagesView& pagesOf(MorvexDocumentContext& tab) {
    return tab.shell().librarySidebar().layersList().pages();
}

// The pages list on screen, with one row per page of the model.
[[nodiscard]] bool pagesShown(MorvexDocumentContext& tab) {
    // The list lives inside the layers tab, so that tab is chosen before waiting for any row to be
    // mapped.
    tab.store().setLibrarySidebarTab(LibrarySidebarTab::layers);
    auto& pages = pagesOf(tab);
    return runMainLoopUntil([&] {
        // The counts can match before anything is on screen, so the list and its last row must be
        // mapped too. The empty check comes before back(), which needs at least one row.
        return pages.get_mapped() && pages.rows().size() == tab.model().pages().size() &&
               !pages.rows().empty() && pages.rows().back().widget->get_mapped();
    });
}

// Aims at the middle of the row's current size, so the row must already be laid out. An index past
// the end throws; a failed move or click returns false.
bool clickRow(XTestPointer& pointer, CanvasPagesView& pages, std::size_t index, int clicks = 1) {
    auto& row = *pages.rows().at(index).widget;
    if (!pointer.moveTo(row, row.get_width() / 2.0, row.get_height() / 2.0)) return false;
    // The pointer stays where it is between clicks, so two in quick succession count as a double
    // click.
    for (int click = 0; click < clicks; ++click)
        if (!pointer.click()) return false;
    return true;
}

// An entry hands its focus to the text inside it.
bool nameFieldHasFocus(CanvasPagesView& pages) {
    // No open field, or a list outside a window, counts as no focus, so this can be polled while
    // the field is still appearing.
    auto* field = pages.nameField();
    auto* window = dynamic_cast<Gtk::Window*>(pages.get_root());
    auto* focus = window ? window->get_focus() : nullptr;
    return field && focus && (focus == field || focus->is_ancestor(*field));
}

class CanvasPagesTest : public testing::Test {
  protected:
    // Members are built in the order they are declared: the home must come first, because the
    // document is written inside it. Each test gets a fresh fixture and so a fresh file.
    TempHome home;
    fs::path document = writeDocument(home.root() / "Pages.morvex", "Pages", {"Landing"});
};

TEST_F(CanvasPagesTest, PagesAreAddedRenamedSwitchedAndDeletedFromTheListEachChangeOneStep) {
    RunningApp running({document});
    ASSERT_TRUE(running.waitUntilReady());
    auto tab = running.delegate().activeContext();
    AppStore& store = tab->store();
    CanvasModel& model = tab->model();
    running.delegate().documentWindow()->set_default_size(1400, 900);
    ASSERT_TRUE(pagesShown(*tab));
    auto& pages = pagesOf(*tab);
    XTestPointer pointer;
    ASSERT_TRUE(pointer.available());
    // Return and Escape below are real key presses, which go to the window that has the focus.
    ASSERT_TRUE(pointer.focusWindow(pages));
    EXPECT_EQ(pages.rows().front().menu->items(),
              (std::vector<std::pair<std::string, bool>>{{"Rename", true}, {"Delete", false}}))
        << "the last page cannot go";

    // Copied from the first page, pasted onto a new one.
    auto landing = model.items().front();
    // Copy works on the canvas selection, so the item has to be selected first.
    tab->canvasView().core().select(landing.id, true);
    running.command("copy");
    ASSERT_TRUE(pointer.moveTo(pages.newPageButton(), 8, 8) && pointer.click());
    ASSERT_TRUE(runMainLoopUntil([&] { return pages.rows().size() == 2; }));
    // Held by value, so its id stays usable for later checks however the page list changes.
    auto second = model.pages().back();
    EXPECT_EQ(second.title, "Page 2");
    EXPECT_EQ(model.selectedPageID(), second.id);
    EXPECT_EQ(store.history().undoActionName(), "Add page");
    // items() covers the page shown alone, so it is empty here although the landing item still
    // exists on the first page.
    EXPECT_TRUE(model.items().empty());
    EXPECT_TRUE(tab->canvasView().core().selectedNodeIDs().empty());
    running.command("paste");
    ASSERT_TRUE(runMainLoopUntil([&] { return model.items().size() == 1; }));
    auto pasted = model.items().front();

    // Each page's items are the ones the canvas holds while it is shown.
    ASSERT_TRUE(clickRow(pointer, pages, 0));
    ASSERT_TRUE(runMainLoopUntil([&] { return model.selectedPageID() == model.pages().front().id; }));
    EXPECT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items().front().id, landing.id);
    EXPECT_EQ(store.history().undoActionName(), "Paste objects") << "showing a page is no step";
    ASSERT_TRUE(clickRow(pointer, pages, 1));
    ASSERT_TRUE(runMainLoopUntil([&] { return model.selectedPageID() == second.id; }));
    EXPECT_EQ(model.items().front().id, pasted.id);

    // A double click names the page in place; Return keeps the name, trimmed.
    ASSERT_TRUE(clickRow(pointer, pages, 1, 2));
    ASSERT_TRUE(runMainLoopUntil([&] { return pages.renamingID().has_value(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(runMainLoopUntil([&] { return nameFieldHasFocus(pages); }));
    EXPECT_EQ(pages.renamingID(), second.id);
    // The text is set directly and only the closing key is typed, hence the wait for focus above:
    // without it Return could go to some other widget.
    pages.nameField()->set_text("  Checkout ");
    ASSERT_TRUE(pointer.tapKey(XK_Return));
    ASSERT_TRUE(runMainLoopUntil([&] { return model.pages().back().title == "Checkout"; }));
    EXPECT_EQ(store.history().undoActionName(), "Rename page");
    // Escape leaves the old name.
    ASSERT_TRUE(runMainLoopUntil([&] { return !pages.renamingID(); }));
    // Past the double-click time, so the next two clicks are a double click of their own.
    (void)runMainLoopUntil([] { return false; }, std::chrono::milliseconds(800));
    ASSERT_TRUE(clickRow(pointer, pages, 1, 2));
    ASSERT_TRUE(runMainLoopUntil([&] { return nameFieldHasFocus(pages); }));
    pages.nameField()->set_text("Dropped");
    ASSERT_TRUE(pointer.tapKey(XK_Escape));
    ASSERT_TRUE(runMainLoopUntil([&] { return !pages.renamingID(); }));
    EXPECT_EQ(model.pages().back().title, "Checkout");
    EXPECT_EQ(store.history().undoActionName(), "Rename page");

    // Deleting the page shown takes its items and shows the first page; undo brings both back.
    ASSERT_TRUE(runMainLoopUntil([&] { return pages.rows().at(1).menu->items().at(1).second; }));
    // Delete was disabled while there was a single page, so the line above waits until the menu
    // entry is enabled.
    ASSERT_TRUE(pages.rows().at(1).menu->choose("Delete"));
    ASSERT_TRUE(runMainLoopUntil([&] { return pages.rows().size() == 1; }));
    EXPECT_EQ(model.selectedPageID(), model.pages().front().id);
    // allItems() spans the pages: the landing item is left and the pasted one went with its page.
    // After the undo below it counts 2 again.
    EXPECT_EQ(model.allItems().size(), 1u);
    EXPECT_EQ(store.history().undoActionName(), "Delete page");
    running.command("undo");
    ASSERT_TRUE(runMainLoopUntil([&] { return pages.rows().size() == 2; }));
    EXPECT_EQ(model.pages().back().title, "Checkout");
    EXPECT_EQ(model.allItems().size(), 2u);
    // This undo reaches the one rename that was kept. Had the escaped rename recorded a step, that
    // step would be undone instead and the title would still be "Checkout".
    running.command("undo");
    EXPECT_EQ(model.pages().back().title, "Page 2");
}

TEST_F(CanvasPagesTest, ThePageShownSurvivesSavingReopeningAndARestart) {
    // Declared outside the block so that the id outlives the first app and can be compared after
    // the restart.
    Uuid shown;
    {
        RunningApp running({document});
        ASSERT_TRUE(running.waitUntilReady());
        auto tab = running.delegate().activeContext();
        tab->store().addPage();
        tab->store().addPage();
        // One page from the file and two added make three. Index 1 is neither the first page nor
        // the one added last, so falling back to either of those would fail the checks.
        shown = tab->model().pages().at(1).id;
        tab->store().switchPage(shown);
        running.command("save");
        // No wait comes before this check, so the save has to be complete when the command
        // returns.
        ASSERT_FALSE(tab->model().isDirty());

        // Closed and opened again from its file.
        running.command("new-tab");
        // The new tab is the one context left after this close, which is the count the wait below
        // looks for.
        running.delegate().requestClose(tab);
        ASSERT_TRUE(runMainLoopUntil([&] { return running.delegate().contexts().size() == 1; }));
        running.delegate().openDocumentInTab(document);
        ASSERT_TRUE(runMainLoopUntil([&] {
            const auto& active = running.delegate().activeContext();
            return active && active->model().fileURL() == document;
        }));
        auto reopened = running.delegate().activeContext();
        EXPECT_EQ(reopened->model().pages().size(), 3u);
        EXPECT_EQ(reopened->model().selectedPageID(), shown);
        ASSERT_TRUE(pagesShown(*reopened));
        EXPECT_TRUE(pagesOf(*reopened).rows().at(1).widget->get_last_child()->get_visible())
            << "the list marks the page shown";
        ASSERT_TRUE(running.quit());
    }
    // Started without a document, so the file can come back only through what the first run kept
    // in the home.
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    const auto& contexts = running.delegate().contexts();
    // Found by file, so its place among the restored tabs does not matter.
    auto restored = std::find_if(contexts.begin(), contexts.end(),
                                 [&](const auto& tab) { return tab->model().fileURL() == document; });
    ASSERT_NE(restored, contexts.end());
    EXPECT_EQ((*restored)->model().selectedPageID(), shown);
}

} // namespace
} // namespace morvex::test
