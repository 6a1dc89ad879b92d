/*
 * Drives the Home tab of a running application through its widgets: buttons are found by label and
 * activated, text is set in the search field, and the outcome is read from labels, the active tab
 * and the models. Each test starts its own RunningApp and waits until it is ready before touching
 * it. Steps that finish later on the main loop are awaited with runMainLoopUntil before the checks
 * that depend on them. The fixture remembers the Home tab, so a test can check that work started
 * there opens in the same window.
 */
#include "app/DocumentPage.h"
#include "app/DocumentWindow.h"
#include "app/HomeView.h"
#include "app/MorvexDocumentContext.h"
#include "app/TabShellViews.h"
#include "cloud/controller/CloudDocumentController.h"
#include "document/CanvasModel.h"
#include "document/RecentDocuments.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;
using Context = AppDelegate::Context;

// Gives each test two documents in different folders and the means to reach Home, search it and
// press its buttons. A failed assert inside search or click ends just that helper, so callers wrap
// both in ASSERT_NO_FATAL_FAILURE to stop the test too.
class HomeViewUiTest : public testing::Test {
  protected:
    // The running application's Home tab, brought to the front, and its view.
    HomeView& showHome(RunningApp& running) {
        // The active tab is read straight after the command, so the command has to bring Home to
        // the front before it returns. The checks here are EXPECT because ASSERT needs a function
        // returning void.
        running.command("home");
        home = running.delegate().activeContext();
        EXPECT_TRUE(home && home->isHome());
        HomeView* view = home->page().homeView();
        EXPECT_NE(view, nullptr);
        EXPECT_TRUE(runMainLoopUntil([&] { return view->get_mapped(); }));
        return *view;
    }
    // Types into the search field as a person would.
    static void search(HomeView& view, const std::string& text) {
        auto* field = findEntry(view);
        ASSERT_NE(field, nullptr);
        field->set_text(text);
    }
    // A button answers its activation a moment later, as it does a key press.
    static void click(HomeView& view, const std::string& label) {
        auto* button = findButton(view, label);
        ASSERT_NE(button, nullptr) << label;
        button->activate();
    }

    // Must stay above alpha and beta: members are initialised in declaration order, and both
    // documents are written under this directory.
    TempHome tempHome;
    fs::path alpha = writeDocument(tempHome.root() / "Designs" / "Alpha plan.morvex", "Alpha", {"Landing"});
    fs::path beta = writeDocument(tempHome.root() / "Work" / "Beta.morvex", "Beta", {"Checkout"});
    Context home;
};

TEST_F(HomeViewUiTest, ListsRecentFilesFiltersThemAndOpensOneByClick) {
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    RecentDocuments::shared().note(beta);
    RecentDocuments::shared().note(alpha);
    HomeView& view = showHome(running);

    EXPECT_TRUE(showsLabel(view, "All files"));
    EXPECT_TRUE(showsLabel(view, "Alpha plan"));
    EXPECT_TRUE(showsLabel(view, "Beta"));
    EXPECT_TRUE(showsLabel(view, (tempHome.root() / "Designs").string())) << "a row names its folder";
    // With no workspace joined, the workspace section says how to get one.
    EXPECT_TRUE(showsLabel(view, "Join your team’s workspace or create your own in Settings."));
    EXPECT_NE(findButton(view, "Workspace settings…"), nullptr);
    saveScreenshot(*home->window(), "home-all-files.png");
    ASSERT_NO_FATAL_FAILURE(click(view, "Workspace settings…"));
    // Assigned inside the predicate, so the window that ended the wait is the one closed below.
    Gtk::Window* settings = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (settings = findWindow("Settings")) != nullptr; }));
    settings->close();

    ASSERT_NO_FATAL_FAILURE(search(view, "ALPHA"));
    EXPECT_TRUE(showsLabel(view, "Alpha plan"));
    EXPECT_FALSE(showsLabel(view, "Beta"));
    // Both files end in .morvex but neither name contains it, so a search over the whole file name
    // would wrongly list both.
    ASSERT_NO_FATAL_FAILURE(search(view, "morvex"));
    EXPECT_TRUE(showsLabel(view, "No matching local files")) << "the extension is not searched";
    saveScreenshot(*home->window(), "home-no-match.png");

    // Local shows only the local files; the sidebar row sets the place.
    ASSERT_NO_FATAL_FAILURE(search(view, ""));
    ASSERT_NO_FATAL_FAILURE(click(view, "Local"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view.location() == HomeLocation::local; }));
    EXPECT_FALSE(showsLabel(view, "Join your team’s workspace or create your own in Settings."));
    // Depends on the search having been emptied above; the text "morvex" would still hide this
    // row.
    EXPECT_TRUE(showsLabel(view, "Beta"));

    // A click opens the file in a tab of the Home tab's window.
    ASSERT_NO_FATAL_FAILURE(click(view, "Beta"));
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto tab = app.activeContext();
        return tab && !tab->isHome() && tab->model().fileURL() == beta;
    }));
    auto opened = app.activeContext();
    EXPECT_EQ(opened->tabGroupID(), home->tabGroupID());
    EXPECT_EQ(opened->model().items().size(), 1u);

    // Clicking it again brings the same tab forward rather than a second one.
    const auto tabCount = app.contexts().size();
    HomeView& again = showHome(running);
    EXPECT_EQ(again.location(), HomeLocation::local) << "the place survives while the view does";
    ASSERT_NO_FATAL_FAILURE(click(again, "Beta"));
    // Compares the context pointers, so another tab showing the same file would not pass.
    ASSERT_TRUE(runMainLoopUntil([&] { return app.activeContext() == opened; }));
    // The count was taken before Home was shown again, so a duplicate Home tab would be caught
    // here along with a duplicate file tab.
    EXPECT_EQ(app.contexts().size(), tabCount);

    // The list follows the recent documents live.
    RecentDocuments::shared().clear();
    HomeView& cleared = showHome(running);
    EXPECT_TRUE(showsLabel(cleared, "No recent local files"));
}

TEST_F(HomeViewUiTest, OpenAndNewCanvasStartWorkFromHome) {
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    HomeView& view = showHome(running);

    ASSERT_NO_FATAL_FAILURE(click(view, "Open…"));
    ASSERT_TRUE(answerOpenPanel(alpha));
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto tab = app.activeContext();
        return tab && tab->model().fileURL() == alpha;
    }));
    EXPECT_EQ(app.activeContext()->tabGroupID(), home->tabGroupID());

    HomeView& again = showHome(running);
    // Taken after Home is back in front, so the rise by one below is due to the new canvas alone.
    const auto tabCount = app.contexts().size();
    ASSERT_NO_FATAL_FAILURE(click(again, "New canvas"));
    ASSERT_TRUE(runMainLoopUntil([&] { return app.contexts().size() == tabCount + 1; }));
    auto canvas = app.activeContext();
    ASSERT_FALSE(canvas->isHome());
    EXPECT_EQ(canvas->tabGroupID(), home->tabGroupID()) << "a new tab of the same window";
    EXPECT_FALSE(canvas->model().fileURL());
    EXPECT_EQ(canvas->model().items().size(), 4u) << "a new canvas starts with the welcome pages";
    EXPECT_FALSE(canvas->model().isDirty());
}

TEST_F(HomeViewUiTest, CloudFilesAreReachedFromHomeAndTheFileMenu) {
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    HomeView& view = showHome(running);
    using Panel = CloudDocumentController::Panel;

    // Signed out, the cloud sheet offers the sign-in first.
    ASSERT_NO_FATAL_FAILURE(click(view, "Cloud files…"));
    // The controller's panel state and the sheet's window are awaited separately, as the window
    // may appear after the state has changed. The second wait also tests shellViews() before using
    // it.
    ASSERT_TRUE(runMainLoopUntil([&] { return home->cloudDocuments()->panel() == Panel::open; }));
    Gtk::Window* sheet = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        return home->shellViews() && (sheet = home->shellViews()->cloudSheet().sheetWindow()) != nullptr;
    }));
    EXPECT_NE(findButton(*sheet, "Sign in to Morvex"), nullptr);
    saveScreenshot(*sheet, "home-cloud-sign-in.png");
    home->cloudDocuments()->setPanel(std::nullopt);
    ASSERT_TRUE(runMainLoopUntil([&] { return home->shellViews()->cloudSheet().sheetWindow() == nullptr; }));

    // The File menu's entry does the same for the tab in front.
    app.activateTab(app.primary());
    running.command("open-from-cloud");
    // Read from the primary tab's own controller with no wait, so the command must have set the
    // panel before it returns.
    EXPECT_EQ(app.primary()->cloudDocuments()->panel(), Panel::open);
    app.primary()->cloudDocuments()->setPanel(std::nullopt);
}

TEST_F(HomeViewUiTest, ANewCanvasShowsTheWelcomePagesWithoutBecomingDirty) {
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    // Nothing to restore: the first tab shows the welcome canvas.
    auto first = app.primary();
    ASSERT_EQ(first->model().items().size(), 4u);
    EXPECT_FALSE(first->model().isDirty());

    running.command("new-canvas");
    auto tab = app.activeContext();
    // Comparing with first shows that the command made a tab rather than reusing the one that
    // already holds the welcome pages.
    ASSERT_NE(tab, first);
    const auto& items = tab->model().items();
    ASSERT_EQ(items.size(), 4u);
    const std::vector<std::string> titles = {"Connect your agent", "Use your components",
                                             "Components, local components, and frames",
                                             "Save and share Morvex files"};
    for (std::size_t index = 0; index < items.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(items[index].title, titles[index]);
        // The pages stand in one row: x is 80, 800, 1520 and 2240, and a width of 640 leaves 80
        // between neighbours.
        EXPECT_EQ(items[index].x, 80 + 720 * double(index));
        EXPECT_EQ(items[index].y, 80);
        EXPECT_EQ(items[index].width, 640);
        EXPECT_EQ(items[index].height, 620);
        // get_if gives null for any other kind of content, so the assert must come before the
        // fields are read.
        const auto* html = std::get_if<HTMLArtboardContent>(&items[index].content);
        ASSERT_NE(html, nullptr);
        EXPECT_FALSE(html->useDesignSystem);
        EXPECT_EQ(html->stylesheetPath, "src/styles.css");
    }
    EXPECT_FALSE(tab->model().isDirty());
    EXPECT_FALSE(tab->model().isAutosavePending());
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->window() && tab->window()->get_mapped(); }));
    // Give the pages' web views a moment to draw before the picture.
    (void)runMainLoopUntil([] { return false; }, std::chrono::milliseconds(1500));
    saveScreenshot(*tab->window(), "welcome-canvas.png");

    // On another page the pages go there, the first page keeps its own items.
    auto& model = tab->model();
    // addPage also moves the model to the new page: items() afterwards lists that page's items,
    // while allItems() spans both pages.
    const Uuid second = model.addPage();
    tab->showWelcomeArtboard();
    EXPECT_EQ(model.items().size(), 4u);
    for (const auto& item : model.items())
        EXPECT_EQ(item.pageID, second);
    // Four from the first page plus four from the second.
    EXPECT_EQ(model.allItems().size(), 8u);
}

} // namespace
} // namespace morvex::test
