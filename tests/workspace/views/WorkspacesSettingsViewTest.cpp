/*
 * Drives a WorkspacesSettingsView on top of a hub and a local HTTP server, and checks what the
 * pane, the hub and the server each end up holding. A test starts the hub, builds and shows the
 * view, then acts through its fields, buttons and row menus. Replies arrive on later turns of the
 * main loop, so their effects are awaited with runMainLoopUntil, while changes made inside a click
 * or a hub call are checked at once. Widgets are found by name or by visible text, so renaming
 * either in the view breaks these tests.
 */
#include "workspace/views/WorkspacesSettingsView.h"

#include "tests/support/ui/MainLoopWait.h"
#include "tests/workspace/views/WorkspaceViewsFixture.h"
#include "workspace/client/WorkspaceLinks.h"
#include "workspace/views/WorkspaceViewRules.h"

#include <glib.h>
#include <gtkmm/entry.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/messagedialog.h>

namespace morvex::test {
namespace {

// Compared character for character with the view's message, typographic apostrophe included.
constexpr const char* kConnected = "You’re connected. Open or save a canvas from the File menu.";

// Adds helpers for this pane to the shared fixture. They look widgets up afresh on every call,
// because the pane rebuilds its rows and a kept pointer can go stale.
class WorkspacesSettingsViewTest : public WorkspaceViewsTest {
  protected:
    Gtk::Entry& field(Gtk::Widget& view, const std::string& name) {
        return *dynamic_cast<Gtk::Entry*>(findNamed(view, name));
    }
    Gtk::Button& joinButton(Gtk::Widget& view) {
        return *dynamic_cast<Gtk::Button*>(findNamed(view, "workspace-join-button"));
    }
    std::string joinLink(const std::string& mode, const std::string& code) {
        // With no extra characters allowed, the colons and slashes of the origin are escaped too,
        // so it stays a single query value. GLib allocates the result, which is freed once the
        // link has copied it.
        char* server = g_uri_escape_string(origin().c_str(), nullptr, false);
        std::string link = "morvex-workspace://" + mode + "?server=" + server + "&" +
                           (mode == "join" ? "invite=" : "code=") + code;
        g_free(server);
        return link;
    }
    // Runs a saved workspace's menu item as choosing it would.
    void chooseMenuItem(Gtk::Widget& view, const std::string& origin, const std::string& action) {
        // A failed ASSERT here leaves only this helper, not the calling test; the test is still
        // marked as failed and runs on.
        auto* row = findNamed(view, "workspace-row:" + origin);
        ASSERT_NE(row, nullptr) << origin;
        // Searched inside the row, since each saved workspace has a menu of the same name.
        auto* menu = findNamed(*row, "workspace-row-menu");
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->activate_action("row." + action)) << action;
    }
    // Runs the main loop until some top-level message dialog is visible. The wait's own result is
    // dropped because the pointer tells the same: it is null when no dialog came in time, so
    // callers assert on it before responding.
    Gtk::MessageDialog* waitForConfirmation() {
        Gtk::MessageDialog* dialog = nullptr;
        (void)runMainLoopUntil([&] {
            for (auto* window : Gtk::Window::list_toplevels())
                if (auto* candidate = dynamic_cast<Gtk::MessageDialog*>(window);
                    candidate && candidate->get_visible())
                    dialog = candidate;
            return dialog != nullptr;
        });
        return dialog;
    }
    nlohmann::json memberJson(const std::string& id, const std::string& name, const std::string& role) {
        return {{"id", id}, {"name", name}, {"role", role}};
    }
};

TEST_F(WorkspacesSettingsViewTest, JoinsByTheIncomingLinkAndShowsTheNewWorkspace) {
    // Starts with no saved workspace, so the empty-list text is on show and the first connection
    // can only come from the join.
    startHub({});
    const std::string ownerID = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    const std::string teammateID = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
    // The reply supplies all that a saved connection needs: the token, this computer's member and
    // the workspace's name. The link itself carries no name.
    m_server.route("/join", {200, "application/json",
                             json({{"token", "new-token"},
                                   {"member", memberJson(ownerID, "Ann", "owner")},
                                   {"name", "Design Team"}})});
    m_server.route("/members",
                   {200, "application/json",
                    json({memberJson(ownerID, "Ann", "owner"), memberJson(teammateID, "Bob", "member")})});
    auto link = joinLink("join", "abc");
    // Set before the view exists, so the view must read the hub's present link and cannot rely on
    // being told of a change.
    m_hub->setIncomingLink(link);

    auto& view = make<WorkspacesSettingsView>(*m_hub);
    ASSERT_TRUE(show(view));
    EXPECT_TRUE(isShown(findLabel(view, "You haven’t joined a workspace yet.")));
    EXPECT_EQ(field(view, "workspace-link-field").get_text().raw(), link);
    field(view, "workspace-name-field").set_text("  Ann  ");
    ASSERT_EQ(joinButton(view).get_label().raw(), "Join workspace");
    ASSERT_TRUE(joinButton(view).get_sensitive());

    click(&joinButton(view));
    // Checked without running the main loop: the click itself must change the label and disable
    // the button. The hub never completes inside the call, so the reply cannot have been handled
    // yet.
    EXPECT_EQ(joinButton(view).get_label().raw(), "Connecting…");
    EXPECT_FALSE(joinButton(view).get_sensitive());
    saveScreenshot(view, "workspace-settings-joining.png");

    ASSERT_TRUE(runMainLoopUntil([&] { return view.message() == std::optional<std::string>(kConnected); }));
    // A successful connect empties the hub's incoming link, and the field follows it.
    EXPECT_EQ(field(view, "workspace-link-field").get_text().raw(), "");
    EXPECT_EQ(joinButton(view).get_label().raw(), "Join workspace");
    // The name goes to the server as typed.
    auto joins = requests("POST", "/join");
    // Exactly one request also shows that the single click was not sent twice.
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(joins[0].body), (nlohmann::json{{"invite", "abc"}, {"name", "  Ann  "}}));

    // The new workspace is listed, selected, and its people are loaded for its owner.
    ASSERT_TRUE(runMainLoopUntil([&] { return findButton(view, "Remove…") != nullptr; }));
    auto* row = findNamed(view, "workspace-row:" + m_hub->connections().at(0).origin);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(findLabel(*row, "Design Team"), nullptr);
    EXPECT_NE(findLabel(*row, "Ann · Owner"), nullptr);
    EXPECT_NE(findLabel(*row, "Selected"), nullptr);
    EXPECT_FALSE(isShown(findLabel(view, "You haven’t joined a workspace yet.")));
    EXPECT_NE(findLabel(view, "People"), nullptr);
    saveScreenshot(view, "workspace-settings-joined.png");
}

TEST_F(WorkspacesSettingsViewTest, FailedJoinKeepsTheLinkAndShowsTheHubsMessage) {
    startHub({});
    // The status is outside 200-299 and the body is a JSON object of strings, so the hub passes
    // the server's own sentence on as the error message.
    m_server.route("/join", {403, "application/json", json({{"error", "This invitation has expired."}})});
    auto& view = make<WorkspacesSettingsView>(*m_hub);
    ASSERT_TRUE(show(view));
    auto link = joinLink("join", "old");
    // Typed into the field without going through the hub, which shows that the button acts on the
    // field's text.
    field(view, "workspace-link-field").set_text(link);
    field(view, "workspace-name-field").set_text("Ann");

    click(&joinButton(view));
    ASSERT_TRUE(runMainLoopUntil([&] { return view.message().has_value(); }));
    EXPECT_EQ(view.message(), std::optional<std::string>("This invitation has expired."));
    // The link, the name and the enabled button must survive the failure, so the person can
    // correct the link or simply try again.
    EXPECT_EQ(field(view, "workspace-link-field").get_text().raw(), link);
    EXPECT_EQ(field(view, "workspace-name-field").get_text().raw(), "Ann");
    EXPECT_TRUE(joinButton(view).get_sensitive());
    // The hub adds a connection only after the request has succeeded and the token is stored, so a
    // refusal leaves the list empty.
    EXPECT_TRUE(m_hub->connections().empty());
}

TEST_F(WorkspacesSettingsViewTest, JoinButtonFollowsTheFields) {
    startHub({});
    auto& view = make<WorkspacesSettingsView>(*m_hub);
    ASSERT_TRUE(show(view));
    // One state of the two fields with the button it must produce: title is the label, enabled the
    // sensitivity.
    struct Case {
        std::string name;
        std::string link;
        std::string title;
        bool enabled;
    };
    // The label follows the kind of link, and text that is not a recover or setup link falls back
    // to "Join workspace". The two fields are judged differently: a link of three spaces counts as
    // filled in and enables the button, while a name of only white space disables it even beside a
    // valid link.
    const Case cases[] = {
        {"Ann", joinLink("recover", "c"), "Restore owner access", true},
        {"Ann", joinLink("setup", "c"), "Create my workspace", true},
        {"Ann", "https://team.example/#invite=abc", "Join workspace", true},
        {"Ann", "   ", "Join workspace", true},
        {"Ann", "", "Join workspace", false},
        {" \n ", joinLink("join", "c"), "Join workspace", false},
    };
    // All cases share one view, so each starts from the previous texts. The third therefore also
    // checks that the label goes back from "Create my workspace" to "Join workspace".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link + " / " + c.name);
        field(view, "workspace-name-field").set_text(c.name);
        field(view, "workspace-link-field").set_text(c.link);
        EXPECT_EQ(joinButton(view).get_label().raw(), c.title);
        EXPECT_EQ(joinButton(view).get_sensitive(), c.enabled);
    }
}

TEST_F(WorkspacesSettingsViewTest, IncomingLinksAndShowingAgainResetTheLinkAndMessage) {
    startHub({});
    auto& view = make<WorkspacesSettingsView>(*m_hub);
    ASSERT_TRUE(show(view));

    auto* copy = findButton(view, "Copy setup prompt");
    ASSERT_NE(copy, nullptr);
    // Copying sets a message, which gives the incoming link below something to clear.
    click(copy);
    EXPECT_EQ(clipboardText(), std::optional<std::string>(setupPrompt()));
    EXPECT_EQ(view.message(), std::optional<std::string>("Copied. Paste this into your coding agent."));
    click(findButton(view, "Copy owner recovery prompt"));
    EXPECT_EQ(clipboardText(), std::optional<std::string>(ownerRecoveryPrompt()));

    // A link handed over while the pane is shown replaces the field and the message.
    auto setup = joinLink("setup", "secret");
    // The hub tells its observers inside this call, so the new field text, message and label are
    // expected without a wait.
    m_hub->setIncomingLink(setup);
    EXPECT_EQ(field(view, "workspace-link-field").get_text().raw(), setup);
    EXPECT_EQ(view.message(), std::nullopt);
    EXPECT_EQ(joinButton(view).get_label().raw(), "Create my workspace");

    // Showing the pane again drops what was typed for the hub's link.
    click(copy);
    view.set_visible(false);
    // The pane has to be really unmapped first, otherwise making it visible again would not count
    // as a new showing.
    ASSERT_TRUE(runMainLoopUntil([&] { return !view.get_mapped(); }));
    field(view, "workspace-link-field").set_text("typed meanwhile");
    view.set_visible(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return view.get_mapped(); }));
    // The hub still holds the setup link, because only a successful connect empties it. Its value
    // did not change in between, so no observer was told: the reset comes from showing the pane.
    EXPECT_EQ(field(view, "workspace-link-field").get_text().raw(), setup);
    EXPECT_EQ(view.message(), std::nullopt);
}

TEST_F(WorkspacesSettingsViewTest, SavedWorkspacesSelectionPeopleAndDisconnect) {
    // The two host names give two distinct origins, although both reach the same loopback server.
    auto owned = profile("Design Team", "owner", "127.0.0.1");
    auto joined = profile("Partners", "Owner", "localhost");
    startHub({owned, joined});
    const std::string teammateID = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
    // Ann has the id of the saved profile's own member, so the list holds this computer's owner
    // beside one teammate. Bob's id is in upper case here, while the deletion route below is in
    // lower case.
    m_server.route("/members", {200, "application/json",
                                json({memberJson(owned.member.id.toString(), "Ann", "owner"),
                                      memberJson(teammateID, "Bob", "member")})});
    // Done, and nothing to say.
    m_server.route("/members/7c9e6679-7425-40de-944b-e07fc1f90ae7", {204, "application/json", ""});

    auto& view = make<WorkspacesSettingsView>(*m_hub);
    ASSERT_TRUE(show(view));
    ASSERT_TRUE(runMainLoopUntil([&] { return findLabel(view, "Bob") != nullptr; }));
    auto* joinedRow = findNamed(view, "workspace-row:" + joined.origin);
    ASSERT_NE(joinedRow, nullptr);
    // "Owner" with a capital is a member's role.
    EXPECT_NE(findLabel(*joinedRow, "Ann · Member"), nullptr);
    // The button is offered on the second row because the first workspace is the selected one.
    EXPECT_NE(findButton(*joinedRow, "Use workspace"), nullptr);

    // Removing a teammate deletes them by their lower-case id and drops the row at once.
    click(findButton(view, "Remove…"));
    auto* dialog = waitForConfirmation();
    ASSERT_NE(dialog, nullptr);
    // Answers the dialog as pressing its confirming button would.
    dialog->response(Gtk::ResponseType::ACCEPT);
    ASSERT_TRUE(runMainLoopUntil([&] { return findLabel(view, "Bob") == nullptr; }));
    EXPECT_EQ(requests("DELETE", "/members/7c9e6679-7425-40de-944b-e07fc1f90ae7").size(), 1u);
    // Still the single load from the start: Bob's row went away without the list being fetched
    // again.
    EXPECT_EQ(requests("GET", "/members").size(), 1u);

    // A workspace where this computer is a member shows no people. (The rows
    // were built again meanwhile.)
    joinedRow = findNamed(view, "workspace-row:" + joined.origin);
    ASSERT_NE(joinedRow, nullptr);
    click(findButton(*joinedRow, "Use workspace"));
    // The selection changes inside the click, whereas the people section is updated later and has
    // to be awaited.
    EXPECT_EQ(m_hub->selectedID(), std::optional<std::string>(joined.origin));
    ASSERT_TRUE(runMainLoopUntil([&] { return !isShown(findLabel(view, "People")); }));

    // Disconnecting the first workspace keeps the selection on the second.
    chooseMenuItem(view, owned.origin, "disconnect");
    dialog = waitForConfirmation();
    ASSERT_NE(dialog, nullptr);
    dialog->response(Gtk::ResponseType::ACCEPT);
    // Forgetting sends nothing and changes the hub's list before the response call returns. Only
    // the row's removal needs the main loop.
    ASSERT_EQ(m_hub->connections().size(), 1u);
    EXPECT_EQ(m_hub->connections()[0].origin, joined.origin);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return findNamed(view, "workspace-row:" + owned.origin) == nullptr; }));

    chooseMenuItem(view, joined.origin, "copy-address");
    EXPECT_EQ(clipboardText(), std::optional<std::string>(joined.origin));
    // Copying an address leaves no message, unlike copying a prompt.
    EXPECT_EQ(view.message(), std::nullopt);
}

TEST_F(WorkspacesSettingsViewTest, InvitationsBelongToTheWorkspaceThatIssuedThem) {
    // The host names tell the two workspaces apart in the Host header of a request, which is how
    // the test later proves where the withdrawal went.
    auto owned = profile("Design Team", "owner", "127.0.0.1");
    auto joined = profile("Partners", "member", "localhost");
    startHub({owned, joined});
    m_server.route("/members", {200, "application/json", json(nlohmann::json::array())});
    // The server chooses the id, whatever it holds.
    m_server.route("/invites", {200, "application/json",
                                json({{"id", "inv/1"}, {"url", "https://team.example/#invite=abc"}})});
    m_server.route("/devices", {200, "application/json",
                                json({{"id", "dev-1"}, {"url", "https://team.example/#invite=dev"}})});
    // The body is not JSON, so the hub has no sentence from the server and uses its general text
    // with the status, 500.
    m_server.route("/invites/inv/1", {500, "text/plain", "boom"});

    auto& view = make<WorkspacesSettingsView>(*m_hub);
    ASSERT_TRUE(show(view));

    // The second workspace is not the selected one: a row's menu acts on its own workspace
    // whatever the selection is.
    chooseMenuItem(view, joined.origin, "another-mac");
    ASSERT_TRUE(runMainLoopUntil([&] { return findLabel(view, "Connect another computer") != nullptr; }));
    EXPECT_NE(findLabel(view, "https://team.example/#invite=dev"), nullptr);

    chooseMenuItem(view, owned.origin, "invite");
    ASSERT_TRUE(runMainLoopUntil([&] { return findLabel(view, "Invite your team") != nullptr; }));
    EXPECT_NE(
        findLabel(view,
                  "Anyone with this invitation can join as a teammate. It works for 7 days and up to 25 "
                  "people."),
        nullptr);
    click(findButton(view, "Copy invitation"));
    EXPECT_EQ(clipboardText(), std::optional<std::string>("https://team.example/#invite=abc"));

    // Selecting another workspace leaves the invitation; a failed withdrawal keeps it and says why.
    m_hub->setSelectedID(joined.origin);
    click(findButton(view, "Withdraw invitation"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view.message().has_value(); }));
    EXPECT_EQ(view.message(), std::optional<std::string>(workspaceGenericRefusal(500)));
    auto withdrawals = requests("DELETE", "/invites/inv/1");
    ASSERT_EQ(withdrawals.size(), 1u);
    EXPECT_TRUE(LoopbackHttpServer::headerOf(withdrawals[0], "Host").starts_with("127.0.0.1:"));
    EXPECT_NE(findLabel(view, "Invite your team"), nullptr);

    // A server that answers it did not withdraw it has not: the invitation stays shown.
    m_server.route("/invites/inv/1", {200, "application/json", json({{"ok", false}})});
    click(findButton(view, "Withdraw invitation"));
    // Both withdrawals count, so the second brings the total to 2. The earlier failure's message
    // may still be showing, which is why the next wait looks for the exact new sentence and not
    // just for any message.
    ASSERT_TRUE(runMainLoopUntil([&] { return requests("DELETE", "/invites/inv/1").size() == 2; }));
    ASSERT_TRUE(runMainLoopUntil([&] {
        return view.message() ==
               std::optional<std::string>(
                   "Your workspace answered that it couldn’t complete this request. Nothing was changed.");
    }));
    EXPECT_NE(findLabel(view, "Invite your team"), nullptr);

    m_server.route("/invites/inv/1", {200, "application/json", json({{"ok", true}})});
    click(findButton(view, "Withdraw invitation"));
    // Only a reply that confirms the withdrawal takes the invitation off the pane.
    ASSERT_TRUE(runMainLoopUntil([&] { return findLabel(view, "Invite your team") == nullptr; }));
}

} // namespace
} // namespace morvex::test
