/*
 * Follows workspace canvases end to end through the Home tab: a server peer is started, the
 * application joins it, canvases are saved to it from tabs that are then closed, and Home has to
 * list, filter and open them. A second server checks switching between workspaces, and stopping
 * the first checks what a failed refresh leaves on screen. The order matters, as later stages use
 * the joined workspaces, the search text and the selection left by earlier ones. Lists fill in
 * while the main loop runs, so they are awaited rather than read at once.
 */
#include "app/AppDelegate.h"
#include "app/DocumentPage.h"
#include "app/DocumentWindow.h"
#include "app/HomeView.h"
#include "app/MorvexDocumentContext.h"
#include "document/CanvasModel.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/WorkspaceServerPeer.h"
#include "tests/support/ui/MainLoopWait.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/controller/WorkspaceDocumentController.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

using Context = AppDelegate::Context;

// The first widget of that type under `root`, shown or not, that `matches`.
template <typename T> T* findAny(Gtk::Widget& root, const std::function<bool(T&)>& matches = nullptr) {
    // Searches depth-first from root itself, parents before children. An empty matches accepts the
    // first widget of the type; the cast is tested first, so matches is handed a valid reference.
    if (auto* candidate = dynamic_cast<T*>(&root); candidate && (!matches || matches(*candidate)))
        return candidate;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findAny<T>(*child, matches)) return found;
    return nullptr;
}

// The Home tab against the workspace server stand-in, its token in the
// session's real secret service.
class HomeWorkspaceE2ETest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WorkspaceServerPeer::isInstalled()) << "run tests/peers/install.sh";
        server = std::make_unique<WorkspaceServerPeer>();
        ASSERT_TRUE(server->isRunning());
    }

    // Puts a canvas with one item into the workspace from a tab of its own,
    // then closes that tab.
    void saveToWorkspace(AppDelegate& app, const std::string& title) {
        app.newTab(false);
        Context tab = app.activeContext();
        // Whatever the new tab holds is removed, so the saved canvas has exactly one item for the
        // opened copy to be compared with.
        tab->model().clear();
        ASSERT_TRUE(tab->model().add(
            CanvasNode::make(title + " hero", 80, 80, 300, 200, WebPageContent{"https://a.b"}), false));
        // A workspace must have been joined before this is called, as the canvas goes to the
        // selected one.
        const auto* profile = WorkspaceHub::shared().selected();
        ASSERT_NE(profile, nullptr);
        auto saved = waitForCallback<bool>(
            [&](auto done) { tab->workspaceDocuments()->saveNew(title, *profile, done); });
        // No answer and an answer of false both count as failure.
        ASSERT_TRUE(saved.has_value() && *saved);
        // With this tab gone, opening the canvas from Home later cannot just bring it forward.
        app.close(tab, false);
    }

    TempHome home;
    std::unique_ptr<WorkspaceServerPeer> server;
};

TEST_F(HomeWorkspaceE2ETest, ListsTheWorkspaceCanvasesFiltersAndOpensOneByClick) {
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    auto& app = running.delegate();
    ASSERT_NO_FATAL_FAILURE(joinWorkspace(server->setupLink(), "Ann"));
    ASSERT_NO_FATAL_FAILURE(saveToWorkspace(app, "Team plan"));
    ASSERT_NO_FATAL_FAILURE(saveToWorkspace(app, "Roadmap"));

    running.command("home");
    Context homeTab = app.activeContext();
    ASSERT_TRUE(homeTab->isHome());
    HomeView& view = *homeTab->page().homeView();
    const std::string workspaceName = WorkspaceHub::shared().selected()->name;
    ASSERT_TRUE(
        runMainLoopUntil([&] { return showsLabel(view, "Roadmap") && showsLabel(view, "Team plan"); }));
    EXPECT_TRUE(showsLabel(view, workspaceName)) << "the section is named for the workspace";
    EXPECT_FALSE(showsLabel(view, "No canvases in this workspace yet"));
    saveScreenshot(*homeTab->window(), "home-workspace-files.png");

    auto* field = findEntry(view);
    ASSERT_NE(field, nullptr);
    field->set_text("ROAD");
    EXPECT_TRUE(showsLabel(view, "Roadmap"));
    EXPECT_FALSE(showsLabel(view, "Team plan"));

    auto* row = findButton(view, "Roadmap");
    ASSERT_NE(row, nullptr);
    row->activate();
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto tab = app.activeContext();
        return tab && !tab->isHome() && tab->model().workspaceReference().has_value();
    }));
    Context opened = app.activeContext();
    EXPECT_EQ(opened->tabGroupID(), homeTab->tabGroupID());
    // saveToWorkspace named the item after the title, "Roadmap" plus " hero", so this shows that
    // the right canvas's content arrived.
    EXPECT_EQ(itemTitles(opened->model().items()), std::vector<std::string>{"Roadmap hero"});
    EXPECT_FALSE(view.workspaceLoading());

    // With a second workspace joined (and chosen by joining), a picker
    // switches between them and each shows its own canvases.
    WorkspaceServerPeer design(WorkspaceServerOptions{.name = "Design Team"});
    ASSERT_TRUE(design.isRunning());
    app.activateTab(homeTab);
    // The field still holds "ROAD"; with a search text, an empty list reads "No matching workspace
    // files" and the wait below would time out.
    field->set_text("");
    ASSERT_NO_FATAL_FAILURE(joinWorkspace(design.setupLink(), "Ann"));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLabel(view, "No canvases in this workspace yet"); }));
    EXPECT_TRUE(showsLabel(view, "Design Team"));
    EXPECT_FALSE(showsLabel(view, "Roadmap"));
    Gtk::DropDown* picker = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (picker = findAny<Gtk::DropDown>(view)) != nullptr; }));
    saveScreenshot(*homeTab->window(), "home-workspace-picker.png");
    const auto& connections = WorkspaceHub::shared().connections();
    // Picker rows are taken to follow the order of connections(), so the index found by origin
    // selects the first server.
    for (unsigned index = 0; index < connections.size(); ++index)
        if (connections[index].origin == server->origin()) picker->set_selected(index);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return showsLabel(view, "Roadmap") && showsLabel(view, "Team plan"); }));
    EXPECT_EQ(WorkspaceHub::shared().selectedID(), server->origin());

    // A workspace that no longer answers: the failure shows under the list.
    server->stop();
    auto* refresh = findAny<Gtk::Button>(
        view, [](Gtk::Button& button) { return button.get_tooltip_text().raw() == "Refresh"; });
    ASSERT_NE(refresh, nullptr);
    refresh->activate();
    // Waits for loading to begin first; otherwise the next wait could pass before the refresh had
    // started.
    ASSERT_TRUE(runMainLoopUntil([&] { return view.workspaceLoading(); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return !view.workspaceLoading(); }, std::chrono::seconds(100)));
    EXPECT_FALSE(showsLabel(view, "No canvases in this workspace yet")) << "the failure shows instead";
    // The names listed before the failure have to go as well, rather than stay beside the error.
    EXPECT_FALSE(showsLabel(view, "Roadmap"));
    saveScreenshot(*homeTab->window(), "home-workspace-unreachable.png");
}

} // namespace
} // namespace morvex::test
