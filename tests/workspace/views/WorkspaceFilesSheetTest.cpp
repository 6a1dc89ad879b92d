/*
 * Drives the workspace files sheet in its open and save modes against a loopback HTTP server and
 * checks what the user would see. A test starts the hub, picks a panel on the controller, builds
 * the sheet over both and pumps the main loop until the answer has reached the widgets. Routes are
 * set before the sheet is shown, because in open mode it asks for the list without a click. A
 * chosen document leaves the sheet through the callbacks from actions(), which record it in
 * m_opened, while a save goes through the controller. In both modes the controller's panel is what
 * tells whether the sheet is still wanted.
 */
#include "workspace/views/WorkspaceFilesSheet.h"

#include "tests/support/ui/MainLoopWait.h"
#include "tests/workspace/views/WorkspaceViewsFixture.h"

#include <gtkmm/entry.h>

namespace morvex::test {
namespace {

using Panel = WorkspaceDocumentController::Panel;

// Upper case matters: the same text is compared with Uuid::toString(), names the row's widget and
// forms the document's path.
constexpr const char* kFileID = "0F8FAD5B-D9CB-469F-A165-70867728950E";

class WorkspaceFilesSheetTest : public WorkspaceViewsTest {
  protected:
    // One call of openDocument. The members are copies, since the callback gets references and the
    // test looks at them only later.
    struct Opened {
        WorkspaceEnvelope envelope;
        Uuid id;
        std::string origin;
    };

    // The application's road, answering with `answer`.
    WorkspaceFilesSheet::Actions actions(Result<void> answer = {}) {
        WorkspaceFilesSheet::Actions actions;
        // The call is recorded first and answered before the callback returns, so the sheet gets
        // its result within its own call. The default `answer` is a success. The lambdas hold the
        // fixture's `this`, which works because the fixture also owns the sheets and destroys them
        // in TearDown.
        actions.openDocument = [this, answer](const WorkspaceEnvelope& envelope, const Uuid& id,
                                              const std::string& origin,
                                              std::function<void(Result<void>)> done) {
            m_opened.push_back({envelope, id, origin});
            done(answer);
        };
        actions.openSettings = [this] { ++m_settingsOpened; };
        return actions;
    }
    // Null both when the line is missing and when it is hidden, so a test can wait for a message
    // to appear and check that it went away with the same call.
    Gtk::Label* failure(Gtk::Widget& sheet) {
        auto* label = dynamic_cast<Gtk::Label*>(findNamed(sheet, "workspace-failure"));
        return isShown(label) ? label : nullptr;
    }
    // The list gives only id, title and revision; the canvas state comes from the second route
    // alone. Calling this after another answer was set for "/documents" replaces that answer,
    // which the failure test uses to let the server recover.
    void routeFiles() {
        m_server.route("/documents", {200, "application/json",
                                      json({{{"id", kFileID}, {"title", "Roadmap"}, {"revision", 3}}})});
        m_server.route(
            std::string("/documents/") + kFileID,
            {200, "application/json", json({{"state", "AAE="}, {"title", "Roadmap"}, {"revision", 3}})});
    }

    std::vector<Opened> m_opened;
    int m_settingsOpened = 0;
};

TEST_F(WorkspaceFilesSheetTest, ListsTheSelectedWorkspaceAndOpensARow) {
    auto team = profile("Design Team", "member");
    startHub({team});
    routeFiles();
    m_controller->setPanel(Panel::open);
    auto& sheet = make<WorkspaceFilesSheet>(m_controller, *m_hub, actions());
    ASSERT_TRUE(show(sheet));
    EXPECT_NE(findLabel(sheet, "Open from workspace"), nullptr);

    // The row exists only once the list has arrived, so the condition looks it up afresh on each
    // turn and keeps the pointer it found.
    Gtk::Widget* row = nullptr;
    ASSERT_TRUE(
        runMainLoopUntil([&] { return (row = findNamed(sheet, std::string("workspace-file:") + kFileID)); }));
    EXPECT_NE(findLabel(*row, "Roadmap"), nullptr);
    EXPECT_FALSE(
        isShown(findLabel(sheet, "No canvases here yet. Save your first canvas to this workspace.")));
    // The token is the one the fixture's token provider gives for every workspace.
    EXPECT_EQ(LoopbackHttpServer::headerOf(requests("GET", "/documents").at(0), "Authorization"),
              "Bearer member-token");
    saveScreenshot(sheet, "workspace-files-open.png");

    // The list has no canvas state, so the document must be fetched first. The main loop has not
    // run between the click and the next check, which therefore sees the sheet at work and not to
    // be dismissed.
    click(row);
    EXPECT_FALSE(sheet.canDismiss());
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_controller->panel().has_value(); }));
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0].id.toString(), kFileID);
    EXPECT_EQ(m_opened[0].origin, team.origin);
    // "AAE=" appears only in the answer for the single document, so this shows that the envelope
    // was fetched and not put together from the row.
    EXPECT_EQ(m_opened[0].envelope, (WorkspaceEnvelope{"AAE=", "Roadmap", 3}));
    EXPECT_TRUE(sheet.canDismiss());
}

// Messages from two sources end in the same line: the server's error for the list, and the result
// that openDocument hands back.
TEST_F(WorkspaceFilesSheetTest, FailuresShowInTheFailureLine) {
    startHub({profile("Design Team", "member")});
    m_server.route("/documents",
                   {500, "application/json", json({{"error", "The workspace is restarting."}})});
    m_controller->setPanel(Panel::open);
    auto& sheet =
        make<WorkspaceFilesSheet>(m_controller, *m_hub, actions(fail("This canvas couldn’t be read.")));
    ASSERT_TRUE(show(sheet));

    // A failed list shows the empty text above the server's message.
    ASSERT_TRUE(runMainLoopUntil([&] { return failure(sheet) != nullptr; }));
    EXPECT_EQ(failure(sheet)->get_text(), "The workspace is restarting.");
    EXPECT_TRUE(isShown(findLabel(sheet, "No canvases here yet. Save your first canvas to this workspace.")));

    // A failed open keeps the list and the sheet; the next load clears the message.
    routeFiles();
    // The row can only come from the second list, so once it is found the earlier message must
    // have been cleared.
    click(findButton(sheet, "Refresh"));
    Gtk::Widget* row = nullptr;
    ASSERT_TRUE(
        runMainLoopUntil([&] { return (row = findNamed(sheet, std::string("workspace-file:") + kFileID)); }));
    EXPECT_EQ(failure(sheet), nullptr);
    click(row);
    ASSERT_TRUE(runMainLoopUntil([&] { return failure(sheet) != nullptr; }));
    EXPECT_EQ(failure(sheet)->get_text(), "This canvas couldn’t be read.");
    // The panel stays set after a failed open, so the user can pick another canvas or try again.
    EXPECT_EQ(m_controller->panel(), std::optional<Panel>(Panel::open));
    EXPECT_TRUE(sheet.canDismiss());
}

TEST_F(WorkspaceFilesSheetTest, SaveFormStartsFromTheCanvasTitleAndCancelDropsTheAfterSaveAction) {
    startHub({profile("Design Team", "member")});
    m_model->replace("Launch plan");
    m_controller->setPanel(Panel::save);
    bool afterSaveRan = false;
    // The controller keeps this action until the save is done. Cancel has to empty it without
    // running it, or it could run after a later save it does not belong to.
    m_controller->afterSave = [&] { afterSaveRan = true; };
    auto& sheet = make<WorkspaceFilesSheet>(m_controller, *m_hub, actions());
    ASSERT_TRUE(show(sheet));

    EXPECT_NE(findLabel(sheet, "Save to workspace"), nullptr);
    // Unlike the open panel, the save form needs no list, so showing it sends nothing.
    EXPECT_TRUE(m_server.requests().empty());
    auto& name = *dynamic_cast<Gtk::Entry*>(findNamed(sheet, "workspace-canvas-name"));
    auto& save = *dynamic_cast<Gtk::Button*>(findNamed(sheet, "workspace-save"));
    EXPECT_EQ(name.get_text().raw(), "Launch plan");
    EXPECT_TRUE(save.get_sensitive());
    // A name of spaces and line breaks counts as blank, while spaces around a real name do no
    // harm. The button follows each edit at once, so no wait is needed between the two checks.
    name.set_text(" \n ");
    EXPECT_FALSE(save.get_sensitive());
    name.set_text("  Launch  ");
    EXPECT_TRUE(save.get_sensitive());
    saveScreenshot(sheet, "workspace-files-save.png");

    click(findButton(sheet, "Cancel"));
    EXPECT_EQ(m_controller->panel(), std::nullopt);
    EXPECT_FALSE(m_controller->afterSave);
    EXPECT_FALSE(afterSaveRan);
}

TEST_F(WorkspaceFilesSheetTest, SavingRunsTheControllersFirstSave) {
    auto team = profile("Design Team", "member");
    startHub({team});
    m_model->replace("Launch plan");
    m_controller->setPanel(Panel::save);
    auto& sheet = make<WorkspaceFilesSheet>(m_controller, *m_hub, actions());
    ASSERT_TRUE(show(sheet));
    auto& save = *dynamic_cast<Gtk::Button*>(findNamed(sheet, "workspace-save"));

    click(&save);
    // However the first save ends, the sheet follows the controller: closed
    // on success, else its message in the failure line.
    ASSERT_TRUE(runMainLoopUntil([&] {
        // Not being busy is not enough alone, since that would also hold if the save had not begun
        // yet. A closed panel or an error shows that it has ended.
        return !m_controller->busy() && (!m_controller->panel() || m_controller->error().has_value());
    }));
    if (m_controller->panel()) {
        ASSERT_NE(failure(sheet), nullptr);
        EXPECT_EQ(failure(sheet)->get_text().raw(), *m_controller->error());
        EXPECT_EQ(save.get_label().raw(), "Save to workspace");
    } else {
        // A finished save ties the model to the workspace it went to, here the only one the hub
        // knows.
        ASSERT_TRUE(m_model->workspaceReference().has_value());
        EXPECT_EQ(m_model->workspaceReference()->origin, team.origin);
    }
}

TEST_F(WorkspaceFilesSheetTest, WithoutSavedWorkspacesOnlyTheWayToSettingsShows) {
    startHub({});
    // Both panels run in one test. Each round makes another sheet, and show() puts it in the
    // window in place of the last one, which the fixture keeps alive until TearDown.
    for (auto panel : {Panel::open, Panel::save}) {
        SCOPED_TRACE(std::string(WorkspaceDocumentController::panelText(panel)));
        m_controller->setPanel(panel);
        auto& sheet = make<WorkspaceFilesSheet>(m_controller, *m_hub, actions());
        ASSERT_TRUE(show(sheet));
        EXPECT_TRUE(isShown(findLabel(
            sheet,
            "Join your team’s workspace or create your own in Settings. You can always save locally.")));
        // isShown() is false for null too, so these checks hold whether the control is hidden or
        // was not built.
        EXPECT_FALSE(isShown(findNamed(sheet, "workspace-picker")));
        EXPECT_FALSE(isShown(findNamed(sheet, "workspace-refresh")));
        EXPECT_FALSE(isShown(findNamed(sheet, "workspace-save")));
        click(findButton(sheet, "Workspace settings…"));
    }
    // One click for each of the two panels; the counter is shared by both sheets.
    EXPECT_EQ(m_settingsOpened, 2);
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(WorkspaceFilesSheetTest, ChoosingAnotherWorkspaceListsItsFiles) {
    // Both names lead to the same server and port, but the origins differ, and the hub tells
    // workspaces apart by origin.
    auto first = profile("Design Team", "member", "127.0.0.1");
    auto second = profile("Partners", "member", "localhost");
    startHub({first, second});
    routeFiles();
    m_controller->setPanel(Panel::open);
    auto& sheet = make<WorkspaceFilesSheet>(m_controller, *m_hub, actions());
    ASSERT_TRUE(show(sheet));
    // Waiting for canDismiss() as well makes sure the first list is finished, not just received by
    // the server, before the picker is used.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return requests("GET", "/documents").size() == 1 && sheet.canDismiss(); }));

    auto& picker = *dynamic_cast<Gtk::DropDown*>(findNamed(sheet, "workspace-picker"));
    EXPECT_EQ(picker.get_selected(), 0u);
    picker.set_selected(1);
    EXPECT_EQ(m_hub->selectedID(), std::optional<std::string>(second.origin));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return requests("GET", "/documents").size() == 2 && sheet.canDismiss(); }));
    // One server gets both lists, so the Host header is what shows which workspace the second one
    // was for.
    EXPECT_TRUE(
        LoopbackHttpServer::headerOf(requests("GET", "/documents")[1], "Host").starts_with("localhost:"));

    // A selection made elsewhere moves the picker and lists again.
    m_hub->setSelectedID(first.origin);
    EXPECT_EQ(picker.get_selected(), 0u);
    ASSERT_TRUE(runMainLoopUntil([&] { return requests("GET", "/documents").size() == 3; }));
}

TEST_F(WorkspaceFilesSheetTest, ClosingTheWindowWaitsForARunningListAndThenEmptiesThePanel) {
    startHub({profile("Design Team", "member")});
    // The list request gets no answer, so the sheet stays busy for as long as this window is open.
    m_server.route("/documents", {.hang = true});
    ASSERT_TRUE(show(*Gtk::make_managed<Gtk::Label>("Document")));
    m_controller->setPanel(Panel::open);
    WorkspaceFilesSheetWindow window(*m_window, m_controller, *m_hub, actions());
    window.present();
    // The request must have reached the server before close() is called, or the window might be
    // closed while nothing is running yet.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return window.get_mapped() && !requests("GET", "/documents").empty(); }));

    window.close();
    EXPECT_TRUE(window.get_visible());
    EXPECT_EQ(m_controller->panel(), std::optional<Panel>(Panel::open));

    // A window in save mode has no list running, so its close goes through at once and empties the
    // panel.
    m_controller->setPanel(Panel::save);
    WorkspaceFilesSheetWindow saving(*m_window, m_controller, *m_hub, actions());
    saving.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return saving.get_mapped(); }));
    saving.close();
    EXPECT_EQ(m_controller->panel(), std::nullopt);
    EXPECT_FALSE(saving.get_visible());
}

} // namespace
} // namespace morvex::test
