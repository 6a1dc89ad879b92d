/*
 * Opens the Share popover from its button and follows its pages for saving, linking and inviting.
 * The model is first put in a place such as a file, the cloud or a workspace, and the menu opened
 * afterwards shows the actions that fit it. Clicks change the page at once, while a label such as
 * "Copied" appears after a redraw, so tests settle before looking for it. Invitations go through a
 * local server whose route must be set before the click, and saves end in recorded calls or
 * controller state.
 */
#include "share/GitShareButton.h"

#include "share/CanvasShareMenu.h"
#include "tests/share/ShareViewsFixture.h"
#include "tests/support/ui/MainLoopWait.h"
#include "workspace/views/WorkspaceViewRules.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <nlohmann/json.hpp>

namespace morvex::test {
namespace {

class GitShareButtonTest : public ShareViewsTest {
  protected:
    void SetUp() override {
        ShareViewsTest::SetUp();
        m_button = std::make_unique<GitShareButton>(*m_store, m_model->fileSync(), services());
        m_button->set_halign(Gtk::Align::END);
        m_button->set_valign(Gtk::Align::START);
        ASSERT_TRUE(show(*m_button));
    }
    // Closing the popover comes first, while the button is still inside the window. The window
    // then releases the button before it is destroyed, and the fixture's store and model, which
    // the button refers to, are taken down last.
    void TearDown() override {
        if (m_button) m_button->setPresented(false);
        if (m_window) m_window->unset_child();
        m_button.reset();
        ShareViewsTest::TearDown();
    }

    // Opens the popover and waits until its overview is drawn.
    CanvasShareMenu& open() {
        m_button->toggle();
        EXPECT_TRUE(runMainLoopUntil([&] { return m_button->menu() && m_button->menu()->get_mapped(); }));
        return *m_button->menu();
    }
    // Waits until the menu itself is gone, so that the next open() cannot return the one being
    // closed. References from the earlier open() are invalid after this.
    void close() {
        m_button->toggle();
        EXPECT_TRUE(runMainLoopUntil([&] { return !m_button->menu(); }));
    }
    // Lets a pending redraw of the menu happen.
    void settle() {
        bool done = false;
        Glib::signal_idle().connect_once([&] { done = true; });
        EXPECT_TRUE(runMainLoopUntil([&] { return done; }));
    }

    std::unique_ptr<GitShareButton> m_button;
};

TEST_F(GitShareButtonTest, PressingOpensTheOverviewAndPressingAgainClosesIt) {
    auto& menu = open();
    EXPECT_TRUE(m_button->presented());
    EXPECT_EQ(menu.page(), SharePage::overview);
    EXPECT_NE(findLabel(menu, "Share"), nullptr);

    // A page visited in one presentation is forgotten by the next.
    click(findButton(menu, "Share in workspace\u2026"));
    EXPECT_EQ(menu.page(), SharePage::workspace);
    EXPECT_NE(findLabel(menu, "Share in workspace"), nullptr);
    EXPECT_NE(findButton(menu, "Save & copy link\u2026"), nullptr);
    close();
    EXPECT_FALSE(m_button->presented());
    // The menu reference from above ended with close(), so the page is read from the newly opened
    // menu.
    EXPECT_EQ(open().page(), SharePage::overview);
}

TEST_F(GitShareButtonTest, OverviewTellsWhereTheDocumentLives) {
    struct Case {
        std::string name;
        // The steps run in table order on one shared model, and each builds on the place left by
        // the one before. "untitled" therefore has to come first, and the last case is a document
        // that has already been a file and a cloud document.
        std::function<void()> place;
        std::optional<std::string> stateLine;
        bool localCopy;
    };
    const Case cases[] = {
        {"untitled", [] {}, "Not saved yet", false},
        {"file", [this] { saveToFile("Plan"); }, "Saved on this computer", false},
        {"cloud and file",
         [this] {
             saveToFile("Cloud plan");
             m_model->completeCloudSave(
                 CloudReference{Uuid::random(), 1, "https://morvex.app", Uuid::random()}, std::nullopt,
                 "Cloud plan", m_model->documentID());
         },
         "Morvex Cloud", true},
        {"workspace",
         [this] {
             m_model->completeWorkspaceSync(WorkspaceReference{Uuid::random(), origin(), 4, ""}, false);
         },
         std::nullopt, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.place();
        auto& menu = open();
        // Each of the three lines is looked for in each case, so a wrong extra line fails as well
        // as a missing one. With nullopt, as for the workspace, none of them may appear.
        for (const char* line : {"Not saved yet", "Saved on this computer", "Morvex Cloud"})
            EXPECT_EQ(findLabel(menu, line) != nullptr, test.stateLine == line) << line;
        EXPECT_EQ(findButton(menu, "Save a local copy\u2026") != nullptr, test.localCopy);
        // A case without a state line stands for the workspace, where the team's name, the file
        // link and the invitation take the place of sharing in a workspace.
        bool workspace = !test.stateLine;
        EXPECT_EQ(findButton(menu, "Share in workspace\u2026") != nullptr, !workspace);
        EXPECT_EQ(findButton(menu, "Copy file link") != nullptr, workspace);
        EXPECT_EQ(findLabel(menu, "Design team") != nullptr, workspace);
        EXPECT_EQ(findButton(menu, "Invite teammates\u2026") != nullptr, workspace);
        close();
    }
}

TEST_F(GitShareButtonTest, CopyFileLinkPutsTheCanvasLinkOnTheClipboard) {
    WorkspaceReference reference{Uuid::random(), origin(), 4, ""};
    m_model->completeWorkspaceSync(reference, false);
    auto& menu = open();
    // Idle and not connected yet.
    EXPECT_NE(findLabel(menu, "Reconnecting\u2026"), nullptr);
    click(findButton(menu, "Copy file link"));
    // The expected link is built from the same reference that was given to the model, so the test
    // does not fix the link's format.
    EXPECT_EQ(clipboardText(), workspaceFileLink(reference));
    settle();
    EXPECT_NE(findButton(menu, "Copied"), nullptr);
    saveScreenshot(menu, "share-popover-workspace.png");

    click(findButton(menu, "Invite teammates\u2026"));
    EXPECT_EQ(menu.page(), SharePage::invite);
    // The mark belongs to the link that was copied, so it must not show up on the invitation page.
    // Back on the overview the button has its plain label again, which shows that changing pages
    // dropped the mark.
    EXPECT_EQ(findButton(menu, "Copied"), nullptr);
    EXPECT_NE(findButton(menu, "Create & copy invitation"), nullptr);
    click(findButton(menu, "share-back"));
    EXPECT_EQ(menu.page(), SharePage::overview);
    EXPECT_NE(findButton(menu, "Copy file link"), nullptr);
}

TEST_F(GitShareButtonTest, SaveALocalCopyClosesThePopoverThenAsksForACopy) {
    m_model->completeWorkspaceSync(WorkspaceReference{Uuid::random(), origin(), 4, ""}, false);
    auto& menu = open();
    saveScreenshot(*m_window, "share-button.png");
    click(findButton(menu, "Save a local copy\u2026"));
    EXPECT_FALSE(m_button->presented());
    // The popover closes within the click, but the request for a copy follows on a later turn of
    // the loop. Checking for an empty list here pins that order.
    EXPECT_TRUE(m_saveAsCalls.empty());
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_saveAsCalls.empty(); }));
    EXPECT_TRUE(m_saveAsCalls.front().copy);
    EXPECT_FALSE(m_saveAsCalls.front().inRepository);
}

TEST_F(GitShareButtonTest, WorkspacePageSavesThroughTheWorkspaceSheet) {
    auto& menu = open();
    saveScreenshot(menu, "share-popover-overview.png");
    click(findButton(menu, "Share in workspace\u2026"));
    EXPECT_NE(findLabel(menu, "Design team"), nullptr);
    click(findButton(menu, "Save & copy link\u2026"));
    EXPECT_FALSE(m_button->presented());
    // The button does not save by itself: it closes the popover and hands over to the controller's
    // save panel. The afterSave callback must be set by then, as it holds what is left to do once
    // that save is done.
    EXPECT_EQ(m_controller->panel(), WorkspaceDocumentController::Panel::save);
    EXPECT_TRUE(static_cast<bool>(m_controller->afterSave));
}

TEST_F(GitShareButtonTest, WithoutSavedWorkspacesTheWorkspacePageLeadsToSettings) {
    // Forgets the fixture's connection before the menu is opened. front() needs at least one saved
    // connection, which the fixture has to supply.
    m_hub->forget(m_hub->connections().front());
    auto& menu = open();
    click(findButton(menu, "Share in workspace\u2026"));
    EXPECT_NE(findLabel(menu, "Join or host a workspace in Settings."), nullptr);
    EXPECT_EQ(findButton(menu, "Save & copy link\u2026"), nullptr);
    click(findButton(menu, "Open workspace settings\u2026"));
    EXPECT_FALSE(m_button->presented());
    // The page does not open a settings window here; it sets a flag on the hub, and that flag is
    // what can be checked.
    EXPECT_TRUE(m_hub->showSettings());
}

TEST_F(GitShareButtonTest, OwnersCreateAnInvitationWhileThePopoverStaysOpen) {
    const std::string link = "https://team.example.com/#invite=0123abcd";
    // The reply is in place before the click, and the model refers to the same origin as the saved
    // connection, which is how the page finds the workspace to invite to.
    m_server.route("/invites", {200, "application/json", nlohmann::json{{"url", link}}.dump()});
    m_model->completeWorkspaceSync(WorkspaceReference{Uuid::random(), origin(), 4, ""}, false);
    auto& menu = open();
    click(findButton(menu, "Invite teammates\u2026"));
    EXPECT_NE(findLabel(menu, "Workspace editing access \u00b7 7 days \u00b7 25 people"), nullptr);

    click(findButton(menu, "Create & copy invitation"));
    // Busy is set during the click, before the main loop has had a chance to deliver the reply.
    // Until then neither the back button nor a click outside may take the page away, so autohide
    // is off.
    EXPECT_TRUE(menu.isBusy());
    EXPECT_NE(findLabel(menu, "Creating invitation\u2026"), nullptr);
    EXPECT_FALSE(findButton(menu, "share-back")->get_sensitive());
    EXPECT_FALSE(m_button->popover().get_autohide());

    ASSERT_TRUE(runMainLoopUntil([&] { return !menu.isBusy(); }));
    EXPECT_EQ(clipboardText(), link);
    // The clipboard is already filled when busy ends, but the button's new label and the restored
    // controls are read after a redraw.
    settle();
    EXPECT_NE(findButton(menu, "Copied"), nullptr);
    EXPECT_TRUE(m_button->popover().get_autohide());
    EXPECT_TRUE(findButton(menu, "share-back")->get_sensitive());
}

TEST_F(GitShareButtonTest, AFailedInvitationShowsTheServersMessageUnderThePage) {
    // The text under "error" in the JSON body is what the user sees, not the status code. The menu
    // keeps the invitation page and its button, so another attempt is possible.
    m_server.route("/invites",
                   {403, "application/json", nlohmann::json{{"error", "Invitations are paused."}}.dump()});
    m_model->completeWorkspaceSync(WorkspaceReference{Uuid::random(), origin(), 4, ""}, false);
    auto& menu = open();
    click(findButton(menu, "Invite teammates\u2026"));
    click(findButton(menu, "Create & copy invitation"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !menu.isBusy(); }));
    settle();
    EXPECT_EQ(menu.error(), "Invitations are paused.");
    EXPECT_NE(findLabel(menu, "Invitations are paused."), nullptr);
    EXPECT_NE(findButton(menu, "Create & copy invitation"), nullptr);

    // Going back forgets the failure.
    click(findButton(menu, "share-back"));
    EXPECT_EQ(menu.error(), std::nullopt);
    EXPECT_EQ(findLabel(menu, "Invitations are paused."), nullptr);
}

TEST_F(GitShareButtonTest, WithoutAnOwnersSavedConnectionTheInvitationPageSaysAskAnOwner) {
    // The added slash makes the reference differ from the saved connection, because origins are
    // compared as exact text. No connection is found, so the page falls back to the plain title
    // "Workspace" and offers no way to create an invitation.
    m_model->completeWorkspaceSync(WorkspaceReference{Uuid::random(), origin() + "/", 4, ""}, false);
    auto& menu = open();
    click(findButton(menu, "Invite teammates\u2026"));
    // No saved connection has this origin's exact text.
    EXPECT_NE(findLabel(menu, "Workspace"), nullptr);
    EXPECT_NE(findLabel(menu, "Ask a workspace owner for an invitation."), nullptr);
    EXPECT_EQ(findButton(menu, "share-invitation"), nullptr);
}

} // namespace
} // namespace morvex::test
