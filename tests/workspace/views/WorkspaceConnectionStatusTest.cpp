#include "workspace/views/WorkspaceConnectionStatus.h"

#include "tests/support/ui/MainLoopWait.h"
#include "tests/workspace/views/WorkspaceViewsFixture.h"
#include "workspace/replica/WorkspaceCRDT.h"
#include "workspace/replica/WorkspaceReplicaCore.h"
#include "workspace/views/WorkspaceViewRules.h"

#include <gtkmm/popover.h>

namespace morvex::test {
namespace {

class WorkspaceConnectionStatusTest : public WorkspaceViewsTest {
  protected:
    // Id, revision and state are fixed and only the origin varies, since the origin links a canvas
    // to a saved profile.
    WorkspaceReference reference(const std::string& origin) {
        return WorkspaceReference{*Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E"), origin, 4, "AAE="};
    }
    std::string statusText(Gtk::Widget& status) {
        return dynamic_cast<Gtk::Label*>(findNamed(status, "workspace-status-label"))->get_text().raw();
    }
    // The popover's content, once it is open and built.
    Gtk::Widget* openPopover(WorkspaceConnectionStatus& status) {
        status.setShowingStatus(true);
        // If the wait runs out, this holds whatever the last look found, null when there was no
        // popover at all. Callers therefore check it before use.
        Gtk::Widget* popover = nullptr;
        (void)runMainLoopUntil([&] {
            // Looked up again on every pass, because opening does not finish at once: the popover
            // must exist, be mapped and have its header before its content can be searched.
            popover = findNamed(status, "workspace-status-popover");
            return popover && popover->get_mapped() && findNamed(*popover, "workspace-status-header");
        });
        return popover;
    }
    std::string header(Gtk::Widget& popover) {
        return dynamic_cast<Gtk::Label*>(findNamed(popover, "workspace-status-header"))->get_text().raw();
    }
};

TEST_F(WorkspaceConnectionStatusTest, ShowsOnlyForWorkspaceCanvases) {
    startHub({profile("Design Team", "owner")});
    auto& status = make<WorkspaceConnectionStatus>(m_controller, *m_hub);
    // The label beside the status gives the window something to show while the status itself is
    // hidden.
    auto* box = Gtk::make_managed<Gtk::Box>();
    box->append(*Gtk::make_managed<Gtk::Label>("Tabs"));
    box->append(status);
    ASSERT_TRUE(show(*box));
    EXPECT_FALSE(status.get_visible());

    // Gives the model a workspace reference, which turns a plain canvas into a workspace canvas.
    // The explicit refresh makes the status look at the model again.
    m_model->completeWorkspaceSync(reference(origin()), false);
    status.refresh();
    EXPECT_TRUE(status.get_visible());
    // Idle: no save, no live connection, no failure.
    EXPECT_EQ(statusText(status), "Reconnecting…");
}

TEST_F(WorkspaceConnectionStatusTest, OwnerInvitesOnceAndCopiesTheLinksAgain) {
    auto team = profile("Design Team", "owner");
    startHub({team});
    m_model->completeWorkspaceSync(reference(team.origin), false);
    // The first invitation is refused on purpose, to see the failure in the popover before the
    // same button succeeds.
    m_server.route("/invites", {403, "application/json", json({{"error", "Invitations are paused."}})});
    auto& status = make<WorkspaceConnectionStatus>(m_controller, *m_hub);
    ASSERT_TRUE(show(status));

    auto* popover = openPopover(status);
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(header(*popover), "Design Team");
    EXPECT_NE(findLabel(*popover, "People"), nullptr);
    EXPECT_NE(findLabel(*popover, "0"), nullptr);
    saveScreenshot(*popover, "workspace-status-popover.png");

    // Copying the link must leave the popover open, as the steps after it go on using the same
    // one.
    click(findButton(*popover, "Copy canvas link"));
    EXPECT_EQ(clipboardText(), workspaceFileLink(reference(team.origin)));
    EXPECT_TRUE(status.showingStatus());

    click(findButton(*popover, "Invite people…"));
    // The text comes from the error field of the server's answer and is shown as it is.
    ASSERT_TRUE(runMainLoopUntil([&] { return findLabel(*popover, "Invitations are paused.") != nullptr; }));
    // The button must be back after the refusal, or there would be no way to try again.
    EXPECT_NE(findButton(*popover, "Invite people…"), nullptr);

    // Replaces the earlier answer for the same path, so the next click is granted.
    m_server.route("/invites", {200, "application/json",
                                json({{"id", "inv-1"}, {"url", "https://team.example/#invite=abc"}})});
    click(findButton(*popover, "Invite people…"));
    // Waiting for the new button means waiting for the answer; by then the old failure must be
    // gone and the invitation already on the clipboard, without a further click.
    ASSERT_TRUE(runMainLoopUntil([&] { return findButton(*popover, "Copy invitation") != nullptr; }));
    EXPECT_NE(findLabel(*popover, "Invitation copied · expires in 7 days"), nullptr);
    EXPECT_EQ(findLabel(*popover, "Invitations are paused."), nullptr);
    EXPECT_EQ(clipboardText(), std::optional<std::string>("https://team.example/#invite=abc"));

    // Copying again sends nothing.
    click(findButton(status, "Copy canvas link"));
    // The canvas link was copied just before and has replaced the invitation on the clipboard, so
    // the check below can pass only if this click copies the invitation again.
    click(findButton(*popover, "Copy invitation"));
    EXPECT_EQ(clipboardText(), std::optional<std::string>("https://team.example/#invite=abc"));
    // The two requests are the refused one and the granted one.
    EXPECT_EQ(requests("POST", "/invites").size(), 2u);
}

TEST_F(WorkspaceConnectionStatusTest, InviteIsForOwnersAndTheHeaderNamesTheFirstMatchingWorkspace) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> saved; // name, role; all at the canvas's origin
        bool savedElsewhere;
        std::string header;
        bool invite;
    };
    // The role is compared exactly, so "Owner" does not count as "owner". With two profiles at one
    // origin the first decides both the header and the button: the owner role of "Second" does not
    // help. If no profile matches the origin, the header falls back to "Workspace".
    const Case cases[] = {
        {{{"Design Team", "owner"}}, false, "Design Team", true},
        {{{"Design Team", "Owner"}}, false, "Design Team", false},
        {{{"Design Team", "admin"}}, false, "Design Team", false},
        {{{"First", "member"}, {"Second", "owner"}}, false, "First", false},
        {{{"Elsewhere", "owner"}}, true, "Workspace", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        std::vector<WorkspaceConnectionProfile> profiles;
        for (const auto& [name, role] : c.saved)
            profiles.push_back(profile(name, role));
        // The controller goes before the model is replaced, so that it does not outlive the model
        // it works on. startHub then sets up a new one for this case.
        m_controller.reset();
        m_model = std::make_unique<CanvasModel>(m_queue);
        startHub(profiles);
        m_model->completeWorkspaceSync(reference(c.savedElsewhere ? "https://elsewhere.example" : origin()),
                                       false);
        auto& status = make<WorkspaceConnectionStatus>(m_controller, *m_hub);
        ASSERT_TRUE(show(status));
        auto* popover = openPopover(status);
        ASSERT_NE(popover, nullptr);
        EXPECT_EQ(header(*popover), c.header);
        EXPECT_EQ(findButton(*popover, "Invite people…") != nullptr, c.invite);
        EXPECT_NE(findButton(*popover, "Copy canvas link"), nullptr);
        // The popover is closed and the views are dropped before the next pass, which replaces the
        // controller this status was built with.
        status.setShowingStatus(false);
        dropViews();
    }
}

TEST_F(WorkspaceConnectionStatusTest, SettingsButtonClosesThePopoverAndAsksForTheSettings) {
    auto team = profile("Design Team", "member");
    startHub({team});
    m_model->completeWorkspaceSync(reference(team.origin), false);
    auto& status = make<WorkspaceConnectionStatus>(m_controller, *m_hub);
    ASSERT_TRUE(show(status));
    auto* popover = openPopover(status);
    ASSERT_NE(popover, nullptr);

    click(findNamed(*popover, "workspace-status-settings"));
    EXPECT_FALSE(status.showingStatus());
    // The status only asks for the settings; the request is read back from the hub.
    EXPECT_TRUE(m_hub->showSettings());
}

TEST_F(WorkspaceConnectionStatusTest, ADisconnectedWorkspaceNeedsAttention) {
    startHub({profile("Design Team", "owner")});
    // No saved profile has this origin, so the canvas belongs to a workspace the hub has no
    // connection for.
    m_model->completeWorkspaceSync(reference("https://forgotten.example"), false);
    auto& status = make<WorkspaceConnectionStatus>(m_controller, *m_hub);
    ASSERT_TRUE(show(status));

    // Reports a change, which sets off the work that fails. The error arrives later, hence the
    // wait.
    m_controller->changed();
    ASSERT_TRUE(runMainLoopUntil([&] { return m_controller->error().has_value(); }));
    EXPECT_EQ(statusText(status), "Needs attention");
    auto* popover = openPopover(status);
    ASSERT_NE(popover, nullptr);
    // The popover must give the controller's own message, not a general one, together with a way
    // to retry.
    EXPECT_NE(findLabel(*popover, *m_controller->error()), nullptr);
    EXPECT_NE(findButton(*popover, "Try again"), nullptr);
    saveScreenshot(*popover, "workspace-status-attention.png");
    // Closed before the window goes, so none of its pointer work is left for the next test.
    status.setShowingStatus(false);
}

TEST_F(WorkspaceConnectionStatusTest, OpeningACanvasReadsAsWorkUntilItIsInStepOrFails) {
    const auto id = *Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
    MorvexDocument document;
    document.id = id;
    document.title = "Plans";
    document.pages = {CanvasPage::initial()};
    auto crdt = WorkspaceCRDT::create(std::nullopt);
    ASSERT_TRUE(crdt);
    // A separate CRDT writes the document, so the state is one a replica can really be built from.
    auto stored = (*crdt)->edit(document, "");
    ASSERT_TRUE(stored);
    const std::string unreadable = "this is not a collaboration state";
    // Fails on purpose, to learn the message. The expected text is taken from the core and stays
    // right if the wording changes.
    auto unreadableFailure = WorkspaceReplicaCore::create(unreadable);
    ASSERT_FALSE(unreadableFailure);

    struct Case {
        std::string name;
        std::string state;
        // The text the status shows once neither preparation nor other work is going on.
        std::string settled;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        // The stand-in has no live connection, so an opened canvas waits for one.
        {"opened", stored->state, "Reconnecting…", std::nullopt},
        {"unreadable state", unreadable, "Needs attention", unreadableFailure.error().message},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_controller.reset();
        m_model = std::make_unique<CanvasModel>(m_queue);
        auto team = profile("Design Team", "member");
        startHub({team});
        // The server offers the readable state in both cases. What differs is the state in the
        // local reference, so the failure can come only from there.
        m_server.route(
            "/documents/" + id.toString(),
            {200, "application/json", json({{"state", stored->state}, {"title", "Plans"}, {"revision", 1}})});
        m_model->applyWorkspaceDocument(document, WorkspaceReference{id, team.origin, 1, c.state}, false);
        auto& status = make<WorkspaceConnectionStatus>(m_controller, *m_hub);
        ASSERT_TRUE(show(status));

        // The replica is built on its own thread, and its answer waits for
        // the main loop: until then the tab says the canvas is being worked on.
        m_controller->changed();
        // Nothing has run the main loop since the change, so the answer cannot have arrived yet.
        // Preparing is reported apart from busy, and the status must count either as work; looking
        // at busy alone would show the settled text too early.
        ASSERT_TRUE(m_controller->preparing());
        EXPECT_FALSE(m_controller->busy());
        EXPECT_EQ(statusText(status), "Saving…");

        // Both must be over: the end of the preparation may be followed by further work, during
        // which the text is not settled yet.
        ASSERT_TRUE(runMainLoopUntil([&] { return !m_controller->preparing() && !m_controller->busy(); }));
        EXPECT_EQ(statusText(status), c.settled);
        // Compares against an empty value for the readable state, so an unexpected error fails
        // that case too.
        EXPECT_EQ(m_controller->error(), c.failure);
        if (c.failure) {
            auto* popover = openPopover(status);
            ASSERT_NE(popover, nullptr);
            EXPECT_NE(findLabel(*popover, *c.failure), nullptr);
            EXPECT_NE(findButton(*popover, "Try again"), nullptr);
            status.setShowingStatus(false);
        }
        dropViews();
    }
}

TEST_F(WorkspaceConnectionStatusTest, PeopleAreCountedOncePerPersonWithTheirBranches) {
    auto team = profile("Design Team", "member");
    startHub({team});
    m_model->completeWorkspaceSync(reference(team.origin), false);
    auto& status = make<WorkspaceConnectionStatus>(m_controller, *m_hub);
    ASSERT_TRUE(show(status));
    // Two of the three connections below carry this id. People are told apart by id, so three
    // peers make two persons.
    const std::string bea = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    const std::string carl = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
    // Feeds the message straight to the controller, without a live connection. The members differ
    // in what they tell of their project: a branch, no project connected, or nothing at all.
    m_controller->received(
        {{"type", "presence"},
         {"members",
          {{{"connection", "c1"}, {"name", "Bea"}, {"id", bea}, {"branch", "main"}},
           {{"connection", "c2"}, {"name", "Bea"}, {"id", bea}, {"projectConnected", false}},
           {{"connection", "c3"}, {"name", "Carl"}, {"id", carl}}}}});
    ASSERT_EQ(m_controller->peers().size(), 3u);

    auto* popover = openPopover(status);
    ASSERT_NE(popover, nullptr);
    auto* count = dynamic_cast<Gtk::Label*>(findNamed(*popover, "workspace-people-count"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->get_text().raw(), "2");
    auto* beaRow = findNamed(*popover, "workspace-person:" + bea);
    ASSERT_NE(beaRow, nullptr);
    // Both connections of the person share one label, a line for each. The line order does not
    // follow the message, where the connection on main comes first.
    EXPECT_NE(findLabel(*beaRow, "No project connected\nmain"), nullptr);
    EXPECT_NE(findLabel(*findNamed(*popover, "workspace-person:" + carl), "Branch not reported"), nullptr);
    // 2 persons, 3 lines of branches.
    auto* list = findNamed(*popover, "workspace-people-list");
    int minimum = 0, natural = 0, baseline = 0, naturalBaseline = 0;
    // A width of -1 asks for the height without a width limit. The result must match the rule for
    // two rows, one with two lines of branches and one with a single line.
    list->measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, baseline, naturalBaseline);
    EXPECT_EQ(minimum, peopleListHeight({2, 1}));
    // Nobody's position is known: neither row can show or follow its person.
    auto* follow = findWidget<Gtk::Button>(
        *beaRow, [](Gtk::Button& button) { return button.get_tooltip_text().raw() == "Follow"; });
    ASSERT_NE(follow, nullptr);
    EXPECT_FALSE(follow->get_sensitive());
    saveScreenshot(*popover, "workspace-status-people.png");
}

} // namespace
} // namespace morvex::test
