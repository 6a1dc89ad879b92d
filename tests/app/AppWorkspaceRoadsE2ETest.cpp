#include "agent/views/AgentSettingsView.h"
#include "app/AppDelegate.h"
#include "app/DocumentWindow.h"
#include "app/MorvexDocumentContext.h"
#include "app/SettingsWindow.h"
#include "app/TabShellViews.h"
#include "cloud/controller/CloudDocumentController.h"
#include "document/CanvasModel.h"
#include "platform/Defaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/WorkspaceServerPeer.h"
#include "tests/support/ui/MainLoopWait.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/controller/WorkspaceDocumentController.h"
#include "workspace/views/WorkspacesSettingsView.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {
namespace {

using Context = AppDelegate::Context;

// The application against a real workspace server: the stand-in, with the
// session's real secret service holding the token.
class AppWorkspaceRoadsE2ETest : public testing::Test {
  protected:
    // The server is held by pointer so that it is constructed here, after the check that its
    // program is installed, and not together with the fixture.
    void SetUp() override {
        ASSERT_TRUE(WorkspaceServerPeer::isInstalled()) << "run tests/peers/install.sh";
        server = std::make_unique<WorkspaceServerPeer>();
        ASSERT_TRUE(server->isRunning());
    }

    // Declared before the server, so it exists before the server starts and is removed after the
    // server is gone. Both outlive any RunningApp in a test body.
    TempHome home;
    std::unique_ptr<WorkspaceServerPeer> server;
};

TEST_F(AppWorkspaceRoadsE2ETest, AnUntitledCanvasGoesToTheWorkspaceOpensByLinkAndReconnectsAfterARestart) {
    // Kept outside the inner block because the restarted application is compared against it.
    std::string documentID;
    {
        // The block ends this instance before the second one below is constructed.
        RunningApp running;
        ASSERT_TRUE(running.waitUntilReady());
        auto& app = running.delegate();
        // The stand-in's owner.
        ASSERT_NO_FATAL_FAILURE(joinWorkspace(server->setupLink(), "Ann"));
        Context tab = app.primary();
        // The welcome pages make way for the person's own work.
        tab->model().clear();
        // One item with a known title, so the reopened canvas can be recognised by its content and
        // not just by its id.
        ASSERT_TRUE(tab->model().add(
            CanvasNode::make("Hero", 80, 80, 300, 200, WebPageContent{"https://a.b"}), false));

        // "Save" asks where an untitled canvas goes; the workspace sheet takes over from there.
        running.command("save");
        ASSERT_EQ(tab->cloudDocuments()->panel(), CloudDocumentController::Panel::destination);
        auto* cloudSheet = tab->shellViews()->cloudSheet().sheetWindow();
        ASSERT_NE(cloudSheet, nullptr);
        saveScreenshot(*cloudSheet, "workspace-road-destination.png");
        auto* toWorkspace = findButton(*cloudSheet, "Save to Workspace…");
        ASSERT_NE(toWorkspace, nullptr);
        toWorkspace->activate();
        // The files sheet is opened through the main loop, so its window is awaited before
        // anything is looked up in it.
        ASSERT_TRUE(runMainLoopUntil([&] { return tab->shellViews()->filesSheetWindow() != nullptr; }));
        EXPECT_FALSE(tab->cloudDocuments()->panel()) << "the cloud sheet made way";
        auto* filesSheet = tab->shellViews()->filesSheetWindow();
        auto* name = findEntry(*filesSheet);
        ASSERT_NE(name, nullptr);
        name->set_text("Team canvas");
        auto* save = findButton(*filesSheet, "Save to workspace");
        ASSERT_NE(save, nullptr);
        saveScreenshot(*filesSheet, "workspace-road-save-sheet.png");
        save->activate();
        // The reference on the model marks the end of the save. The sheet closing is a separate
        // event and gets its own wait.
        ASSERT_TRUE(runMainLoopUntil([&] { return tab->model().workspaceReference().has_value(); }));
        ASSERT_TRUE(runMainLoopUntil([&] { return tab->shellViews()->filesSheetWindow() == nullptr; }));
        documentID = tab->model().workspaceReference()->id.toString();
        EXPECT_EQ(tab->displayName(), "Team canvas");

        // The canvas link of an open document brings its tab forward.
        std::string link = "morvex-workspace://open?server=" + tab->model().workspaceReference()->origin +
                           "&file=" + documentID;
        // A second tab takes the front first, otherwise the link would have nothing to change. The
        // count of 2 afterwards shows that the link reused the open tab and added none.
        app.newTab(false);
        ASSERT_NE(app.activeContext(), tab);
        app.open({link});
        ASSERT_TRUE(runMainLoopUntil([&] { return app.activeContext() == tab; }));
        EXPECT_EQ(app.contexts().size(), 2u);

        // Once its tab is gone, the same link fetches it into a new one.
        app.close(tab, false);
        // Closing the saved tab leaves the one from newTab, so the fetched document is the second
        // context, at index 1.
        ASSERT_EQ(app.contexts().size(), 1u);
        app.open({link});
        ASSERT_TRUE(runMainLoopUntil([&] { return app.contexts().size() == 2u; }));
        Context reopened = app.contexts()[1];
        ASSERT_TRUE(reopened->model().workspaceReference().has_value());
        EXPECT_EQ(reopened->model().workspaceReference()->id.toString(), documentID);
        EXPECT_EQ(itemTitles(reopened->model().items()), std::vector<std::string>{"Hero"});
        // Filling the model from the server must not count as an edit.
        EXPECT_FALSE(reopened->model().isDirty());
        ASSERT_TRUE(runMainLoopUntil([&] { return reopened->workspaceDocuments()->connected(); }))
            << "an opened workspace canvas goes live";
        saveScreenshot(*app.windows()[0], "workspace-road-reopened.png");
        ASSERT_TRUE(running.quit());
    }
    RunningApp restarted;
    ASSERT_TRUE(restarted.waitUntilReady());
    auto& app = restarted.delegate();
    // Stays null when no tab has a workspace reference, which the assertion after the loop
    // reports.
    Context restored;
    for (const auto& tab : app.contexts())
        if (tab->model().workspaceReference()) restored = tab;
    ASSERT_NE(restored, nullptr) << "the workspace canvas survives in the tab session";
    EXPECT_EQ(restored->model().workspaceReference()->id.toString(), documentID);
    EXPECT_TRUE(runMainLoopUntil([&] { return restored->workspaceDocuments()->connected(); }))
        << "a restored workspace canvas reconnects";
}

// The settings window is opened and closed once beforehand, so the link has to bring back an
// existing window and switch its tab. The same `settings` and `tabs` pointers are used after the
// close, so the test relies on closing to hide the window and not destroy it.
TEST_F(AppWorkspaceRoadsE2ETest, AnInvitationLinkOpensTheSettingsOnTheirWorkspacesTabWithTheLinkFilledIn) {
    RunningApp running;
    ASSERT_TRUE(running.waitUntilReady());
    // The person last looked at the Agents tab: a link still shows the workspaces.
    running.command(AgentSettingsView::kOpenSettingsTabAction,
                    Glib::Variant<Glib::ustring>::create(SettingsWindow::kAgentsTab));
    Gtk::Window* settings = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (settings = findWindow("Settings")) != nullptr; }));
    auto* tabs = findShown<Gtk::Notebook>(*settings);
    ASSERT_NE(tabs, nullptr);
    // Page 1 is the Agents tab and page 0 the workspaces, as the checks below use them.
    ASSERT_EQ(tabs->get_current_page(), 1);
    settings->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return !settings->get_visible(); }));

    auto link = server->joinLink("test-invitation");
    running.delegate().open({link});
    auto& hub = WorkspaceHub::shared();
    // Read without running the main loop: open() has to pass the link to the hub before it
    // returns, while the window may follow later.
    EXPECT_TRUE(hub.showSettings());
    EXPECT_EQ(hub.incomingLink(), link);
    ASSERT_TRUE(runMainLoopUntil([&] { return settings->get_visible(); }));
    EXPECT_EQ(findWindow("Workspaces"), nullptr) << "no second window for the workspace settings";
    EXPECT_EQ(tabs->get_current_page(), 0);
    auto* pane = findShown<WorkspacesSettingsView>(*settings);
    ASSERT_NE(pane, nullptr);
    bool filled = runMainLoopUntil([&] {
        // Searches for an entry by its exact text, so the test does not depend on the order of the
        // fields in the pane.
        return findShown<Gtk::Entry>(*pane,
                                     [&](Gtk::Entry& entry) { return entry.get_text().raw() == link; });
    });
    EXPECT_TRUE(filled) << "the join field holds the link";
    saveScreenshot(*settings, "workspace-settings-join-link.png");
    settings->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return !hub.showSettings(); }))
        << "closing the settings tells the hub";

    // A view asking for the workspace settings (the Share menu, the tab
    // strip's status) opens the same window on the same tab.
    hub.setShowSettings(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return settings->get_visible(); }));
    EXPECT_EQ(tabs->get_current_page(), 0);
    // The stored tab is still the one from the Agents command at the start, although page 0 is
    // showing.
    EXPECT_EQ(Defaults::shared().string(SettingsWindow::kTabKey), "agents")
        << "showing the workspaces on request is no choice of the person's";
    // Leaving the tab ends the request, so the next one shows it again.
    tabs->set_current_page(1);
    // Changing the page updates the hub at once, with no wait. The next request therefore goes
    // from false to true again and is seen as new.
    EXPECT_FALSE(hub.showSettings());
    hub.setShowSettings(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return tabs->get_current_page() == 0; }));
    settings->close();
}

} // namespace
} // namespace morvex::test
