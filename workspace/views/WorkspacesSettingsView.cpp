/*
 * Lets a person join, switch between, invite to and leave workspaces, and copy prompts for hosting
 * one. build lays out the fixed sections once; the saved workspaces, the invitation and the people
 * are redrawn by rebuild. Hub notices and answers that change what is listed schedule the
 * Coalescer, so rows are replaced on a later turn and not inside the click that caused it.
 * Incoming links are followed and members loaded only while the pane is mapped. Hub answers hold
 * the State weakly and stop when the view is gone; disconnecting and removing a teammate ask first
 * through showDialog.
 */
#include "workspace/views/WorkspacesSettingsView.h"

#include "workspace/client/WorkspaceHub.h"
#include "workspace/views/WorkspaceViewRules.h"

#include <algorithm>
#include <cctype>
#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glib.h>
#include <gtkmm/linkbutton.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/messagedialog.h>

namespace morvex {

using namespace workspace_views;

namespace {

constexpr const char* kConnectedMessage = "You’re connected. Open or save a canvas from the File menu.";
constexpr const char* kCopiedPromptMessage = "Copied. Paste this into your coding agent.";

// The person's full name as the system knows it; empty when it does not.
std::string systemFullName() {
    const char* name = g_get_real_name();
    // GLib returns the word Unknown when it cannot find the real name. Treating it as empty keeps
    // it out of the name field, where it would be offered as the display name.
    if (!name || std::string_view(name) == "Unknown") return {};
    return name;
}

} // namespace

// Holds what the hub callbacks write and rebuild draws from. The callbacks keep it weakly and test
// view, which the destructor clears, before they touch a widget. The invitation, its origin and
// its id belong together: invite sets them in one go over any earlier ones, so one invitation is
// shown at a time.
struct WorkspacesSettingsView::State {
    WorkspacesSettingsView* view = nullptr;
    bool busy = false;
    std::optional<std::string> invitation;
    bool invitationIsDevice = false;
    std::optional<std::string> invitationOrigin;
    std::optional<std::string> invitationID;
    std::vector<WorkspaceMember> members;
    std::optional<WorkspaceMember> removingMember;
    std::optional<WorkspaceConnectionProfile> confirmingForget;
    // Each members load takes the next number; a reply for an older one is dropped.
    std::uint64_t membersLoad = 0;
    std::optional<std::string> seenSelectedID;
};

WorkspacesSettingsView::WorkspacesSettingsView() : WorkspacesSettingsView(WorkspaceHub::shared()) {}

WorkspacesSettingsView::WorkspacesSettingsView(WorkspaceHub& hub, Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL), m_hub(hub), m_actions(std::move(actions)),
      m_state(std::make_shared<State>()) {
    m_state->view = this;
    m_state->seenSelectedID = m_hub.selectedID();
    installStyle();
    build();
    // The Coalescer has to exist before the subscriptions, whose handlers schedule it. The
    // constructor ends with a direct rebuild, so the pane has its rows before it is first shown.
    m_rebuild = std::make_unique<Coalescer>([this] { rebuild(); });
    m_connectionsSubscription = m_hub.connectionsChanged.add([this] { m_rebuild->schedule(); });
    m_selectionSubscription = m_hub.selectedIDChanged.add([this] { selectionChanged(); });
    signal_map().connect([this] { appeared(); });
    signal_unmap().connect([this] { disappeared(); });
    rebuild();
}

WorkspacesSettingsView::~WorkspacesSettingsView() {
    m_state->view = nullptr;
    if (m_dialog) m_dialog->set_visible(false);
}

void WorkspacesSettingsView::setActions(Actions actions) {
    m_actions = std::move(actions);
}

// Runs once. m_workspaceRows, m_invitationSection and m_peopleSection are added here as empty
// boxes that fix the order on the page; rebuild fills them and leaves the text fields alone, so a
// redraw does not lose what is being typed.
void WorkspacesSettingsView::build() {
    set_size_request(kWidth, kHeight);
    m_scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_scroller.set_vexpand(true);
    m_scroller.set_child(m_form);
    append(m_scroller);

    m_form.set_spacing(10);
    m_form.set_margin(20);

    auto& workspaces = addSection(m_form, "Your workspaces");
    workspaces.append(
        makeLabel("A place for your team’s canvases, comments, and live collaboration. Local files "
                  "always work without a workspace.",
                  {kSecondary}));
    m_workspaceRows.set_spacing(10);
    workspaces.append(m_workspaceRows);
    m_noWorkspaces.set_text("You haven’t joined a workspace yet.");
    m_noWorkspaces.set_xalign(0);
    m_noWorkspaces.add_css_class(kSecondary);
    workspaces.append(m_noWorkspaces);
    workspaces.append(
        makeLabel("Switching changes where you browse and save new workspace files. Open canvases "
                  "stay in their original workspace.",
                  {kSecondary, kCaption}));

    auto& joining = addSection(m_form, "Join a workspace");
    joining.append(
        makeLabel("Invitations connect this computer. Your name is a display name, not an email-verified "
                  "account. Use Connect another computer from a saved workspace to keep the same identity on "
                  "another device.",
                  {kSecondary, kCaption}));
    joining.append(makeLabel("Your name", {}, false));
    m_nameField.set_name("workspace-name-field");
    // Set before the handler is connected, since the join button is first worked out at the end of
    // this section, when both fields and the button are in place.
    m_nameField.set_text(systemFullName());
    m_nameField.signal_changed().connect([this] { updateJoinButton(); });
    joining.append(m_nameField);
    joining.append(makeLabel("Paste an invitation or setup link", {}, false));
    m_linkField.set_name("workspace-link-field");
    m_linkField.set_placeholder_text("Paste an invitation or setup link");
    m_linkField.set_input_hints(Gtk::InputHints::NO_SPELLCHECK | Gtk::InputHints::NO_EMOJI);
    m_linkField.signal_changed().connect([this] { updateJoinButton(); });
    joining.append(m_linkField);
    m_joinButton.set_name("workspace-join-button");
    m_joinButton.set_halign(Gtk::Align::START);
    m_joinButton.add_css_class("suggested-action");
    m_joinButton.signal_clicked().connect([this] { join(); });
    joining.append(m_joinButton);
    updateJoinButton();

    auto& hosting = addSection(m_form, "Host your own workspace");
    hosting.append(
        makeLabel("Use your own Cloudflare account. Morvex is free, with unlimited seats. Cloudflare "
                  "bills you directly for hosting and storage.",
                  {kSecondary}));
    auto& copySetup = makeButton("Copy setup prompt", [this] { copyPrompt(setupPrompt()); });
    copySetup.set_halign(Gtk::Align::START);
    hosting.append(copySetup);
    auto* guide = Gtk::make_managed<Gtk::LinkButton>(cloudflareGuideAddress(), "Cloudflare setup guide");
    guide->set_halign(Gtk::Align::START);
    // Connected ahead of the default handler and returning true, so the button does not also open
    // the address itself.
    guide->signal_activate_link().connect(
        [] {
            openWebPage(cloudflareGuideAddress());
            return true;
        },
        false);
    hosting.append(*guide);
    hosting.append(
        makeLabel("Your agent handles installation. Sign into Cloudflare when asked, approve any hosting "
                  "costs, and finish connecting in Morvex.",
                  {kSecondary, kCaption}));
    auto& copyRecovery =
        makeButton("Copy owner recovery prompt", [this] { copyPrompt(ownerRecoveryPrompt()); });
    copyRecovery.set_halign(Gtk::Align::START);
    hosting.append(copyRecovery);

    m_invitationSection.set_spacing(10);
    m_form.append(m_invitationSection);
    m_peopleSection.set_spacing(10);
    m_form.append(m_peopleSection);

    m_messageLabel.set_name("workspace-message");
    m_messageLabel.set_xalign(0);
    m_messageLabel.set_wrap(true);
    m_messageLabel.set_selectable(true);
    m_messageLabel.add_css_class(kCallout);
    m_messageLabel.set_visible(false);
    m_form.append(m_messageLabel);
}

void WorkspacesSettingsView::appeared() {
    m_shown = true;
    // Whatever was typed gives way to the link the hub holds, even an empty one.
    m_seenIncomingLink = m_hub.incomingLink();
    m_linkField.set_text(m_seenIncomingLink);
    setMessage(std::nullopt);
    // Subscribed on each map and cancelled on unmap, so the link field is not changed while the
    // pane is hidden. Reading the hub's link above catches up on one that came in the meantime.
    m_incomingSubscription = m_hub.incomingLinkChanged.add([this] { incomingLinkChanged(); });
    // Taking the current selection as seen keeps a later notice for the same id from loading the
    // members a second time.
    m_state->seenSelectedID = m_hub.selectedID();
    loadMembers();
}

void WorkspacesSettingsView::disappeared() {
    m_shown = false;
    m_incomingSubscription.cancel();
    // Raising the number makes a members reply still on its way stale: if load 4 is running, the
    // count becomes 5 and the reply for 4 is dropped.
    ++m_state->membersLoad;
}

void WorkspacesSettingsView::incomingLinkChanged() {
    const auto& link = m_hub.incomingLink();
    // A repeated notice with the same link must not overwrite what the user has typed since.
    if (link == m_seenIncomingLink) return;
    m_seenIncomingLink = link;
    m_linkField.set_text(link);
    // The hub empties the link after a join; that leaves the join's message.
    if (!link.empty()) setMessage(std::nullopt);
}

// The rebuild follows every notice because the rows mark the selected workspace. The members are
// loaded only for a new id and only while shown; a hidden pane loads them in appeared.
void WorkspacesSettingsView::selectionChanged() {
    m_rebuild->schedule();
    if (m_hub.selectedID() == m_state->seenSelectedID) return;
    m_state->seenSelectedID = m_hub.selectedID();
    if (m_shown) loadMembers();
}

// Has to run after each change of either field or of busy, since the button's title and whether it
// can be pressed are worked out from them.
void WorkspacesSettingsView::updateJoinButton() {
    std::string link = m_linkField.get_text().raw();
    std::string name = m_nameField.get_text().raw();
    m_joinButton.set_label(joinButtonTitle(m_state->busy, link));
    m_joinButton.set_sensitive(canJoin(m_state->busy, link, name));
}

void WorkspacesSettingsView::setMessage(std::optional<std::string> message) {
    m_message = std::move(message);
    m_messageLabel.set_text(m_message.value_or(""));
    m_messageLabel.set_visible(m_message.has_value());
}

void WorkspacesSettingsView::join() {
    std::string link = m_linkField.get_text().raw();
    std::string name = m_nameField.get_text().raw();
    // Checked again here so that a join already running, or fields that are not ready, start
    // nothing whatever state the button is in.
    if (!canJoin(m_state->busy, link, name)) return;
    m_state->busy = true;
    setMessage(std::nullopt);
    updateJoinButton();
    // The name goes as typed; the hub trims the link itself.
    m_hub.connect(link, name, [weak = std::weak_ptr<State>(m_state)](Result<void> joined) {
        auto state = weak.lock();
        if (!state || !state->view) return;
        auto* view = state->view;
        state->busy = false;
        if (joined) {
            // busy has to be false by now, because emptying the field runs updateJoinButton
            // through its changed handler. On failure the link stays, so the user can try again
            // without pasting it.
            view->m_linkField.set_text("");
            view->setMessage(kConnectedMessage);
        } else {
            view->setMessage(joined.error().message);
        }
        view->updateJoinButton();
    });
}

void WorkspacesSettingsView::copyPrompt(const std::string& prompt) {
    copyPlainText(*this, prompt);
    setMessage(kCopiedPromptMessage);
}

// Apart from the constructor's call this runs through m_rebuild, because it destroys rows and
// buttons, and a direct call from one of those buttons would remove it during its own click.
void WorkspacesSettingsView::rebuild() {
    rebuildWorkspaces();
    rebuildInvitation();
    rebuildPeople();
}

void WorkspacesSettingsView::rebuildWorkspaces() {
    removeChildren(m_workspaceRows);
    for (const auto& profile : m_hub.connections())
        m_workspaceRows.append(makeWorkspaceRow(profile));
    m_workspaceRows.set_visible(!m_hub.connections().empty());
    m_noWorkspaces.set_visible(m_hub.connections().empty());
}

// The handlers below take copies of the profile or its origin, since they run long after this call
// and the reference is not theirs to keep.
Gtk::Widget& WorkspacesSettingsView::makeWorkspaceRow(const WorkspaceConnectionProfile& profile) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    row->set_name("workspace-row:" + profile.origin);
    row->set_valign(Gtk::Align::CENTER);

    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    auto& name = makeLabel(profile.name, {kSectionTitle}, false);
    titles->append(name);
    titles->append(
        makeLabel(profile.member.name + " · " + roleLabel(profile.member.role), {kSecondary, kCaption}));
    row->append(*titles);
    row->append(makeSpacer());

    if (m_hub.selectedID() == profile.origin) {
        auto* selected = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
        selected->add_css_class("workspace-selected");
        selected->append(makeSymbol("checkmark.circle.fill"));
        selected->append(makeLabel("Selected", {}, false));
        selected->set_valign(Gtk::Align::CENTER);
        row->append(*selected);
    } else {
        auto& use = makeButton("Use workspace", [this, origin = profile.origin] {
            m_hub.setSelectedID(origin);
            setMessage(std::nullopt);
        });
        use.set_valign(Gtk::Align::CENTER);
        row->append(use);
    }

    // Menu items find their action through the prefix row, the name under which the group is
    // attached below, so each item's name must match an action added there. GTK disables an item
    // whose action is missing.
    auto menu = Gio::Menu::create();
    if (isOwnerRole(profile.member.role)) menu->append("Invite people…", "row.invite");
    // Offered only where the window can show the web links.
    if (m_actions.manageWebLinks) menu->append("Manage web links…", "row.web-links");
    menu->append("Connect another computer…", "row.another-mac");
    menu->append("Copy workspace address", "row.copy-address");
    menu->append("Disconnect…", "row.disconnect");

    auto actions = Gio::SimpleActionGroup::create();
    if (isOwnerRole(profile.member.role))
        actions->add_action("invite", [this, profile] { invite(profile, false); });
    actions->add_action("web-links", [this, profile] {
        // Tested again when the item is chosen, as setActions may have replaced the actions since
        // the menu was built.
        if (m_actions.manageWebLinks) m_actions.manageWebLinks(profile);
    });
    actions->add_action("another-mac", [this, profile] { invite(profile, true); });
    actions->add_action("copy-address", [this, origin = profile.origin] { copyPlainText(*this, origin); });
    actions->add_action("disconnect", [this, profile] { confirmForget(profile); });

    auto* more = Gtk::make_managed<Gtk::MenuButton>();
    more->set_name("workspace-row-menu");
    more->set_icon_name(workspaceSymbolIcon("ellipsis.circle"));
    more->set_has_frame(false);
    more->set_valign(Gtk::Align::CENTER);
    more->set_menu_model(menu);
    more->insert_action_group("row", actions);
    row->append(*more);
    return *row;
}

// One path serves both kinds of link: device true posts to devices, false to invites. Nothing new
// is shown until the reply comes. The origin is stored with the link because a withdrawal needs
// it, and another workspace may be selected by then.
void WorkspacesSettingsView::invite(const WorkspaceConnectionProfile& profile, bool device) {
    auto origin = profile.origin;
    m_hub.request<WorkspaceInvitationLink>(
        origin, device ? "devices" : "invites", "POST", std::nullopt, true, {},
        [weak = std::weak_ptr<State>(m_state), device, origin](Result<WorkspaceInvitationLink> reply) {
            auto state = weak.lock();
            if (!state || !state->view) return;
            if (!reply) return state->view->setMessage(reply.error().message);
            state->invitationIsDevice = device;
            state->invitationID = reply->id;
            state->invitation = reply->url;
            state->invitationOrigin = origin;
            state->view->m_rebuild->schedule();
        });
}

void WorkspacesSettingsView::rebuildInvitation() {
    removeChildren(m_invitationSection);
    m_invitationSection.set_visible(m_state->invitation.has_value());
    if (!m_state->invitation) return;
    bool device = m_state->invitationIsDevice;
    auto& content = addSection(m_invitationSection, device ? "Connect another computer" : "Invite your team");
    content.append(
        makeLabel(device ? "Open this link on your other computer within 10 minutes. It works once and "
                           "connects as you, with your current permissions. Keep it private."
                         : "Anyone with this invitation can join as a teammate. It works for 7 days and "
                           "up to 25 people.",
                  {kSecondary}));
    auto& link = makeLabel(*m_state->invitation, {kCaption});
    link.set_selectable(true);
    content.append(link);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->append(makeButton("Copy invitation", [this] {
        // Reads the link at the click and tests it, since a withdrawal can empty it before the
        // scheduled rebuild removes this button.
        if (m_state->invitation) copyPlainText(*this, *m_state->invitation);
    }));
    auto& withdraw = makeButton("Withdraw invitation", [this] { withdrawInvitation(); });
    withdraw.add_css_class("destructive-action");
    buttons->append(withdraw);
    content.append(*buttons);
}

void WorkspacesSettingsView::withdrawInvitation() {
    if (!m_state->invitationOrigin) return;
    // Without an id there is nothing to name to the hub, so the invitation is only dropped from
    // the pane.
    if (!m_state->invitationID) {
        m_state->invitation.reset();
        return m_rebuild->schedule();
    }
    m_hub.withdrawInvitation(*m_state->invitationOrigin, *m_state->invitationID,
                             [weak = std::weak_ptr<State>(m_state)](Result<void> withdrawn) {
                                 auto state = weak.lock();
                                 if (!state || !state->view) return;
                                 // The link stays on screen until the hub confirms, so a failed
                                 // withdrawal can be tried again.
                                 if (!withdrawn) return state->view->setMessage(withdrawn.error().message);
                                 state->invitation.reset();
                                 state->view->m_rebuild->schedule();
                             });
}

void WorkspacesSettingsView::loadMembers() {
    // The number is taken and the list emptied before the role is looked at, so switching to a
    // workspace where the user is no owner also drops the old reply and the old names. For
    // example, workspace A starts load 1, switching to B makes it 2, and A's late reply is dropped
    // because 1 is not 2.
    auto load = ++m_state->membersLoad;
    m_state->members.clear();
    m_rebuild->schedule();
    const auto* selected = m_hub.selected();
    if (!selected || !isOwnerRole(selected->member.role)) return;
    m_hub.request<std::vector<WorkspaceMember>>(
        selected->origin, "members", "GET", std::nullopt, true, {},
        [weak = std::weak_ptr<State>(m_state), load](Result<std::vector<WorkspaceMember>> reply) {
            auto state = weak.lock();
            if (!state || !state->view || state->membersLoad != load) return;
            if (!reply) return state->view->setMessage(reply.error().message);
            state->members = std::move(*reply);
            state->view->m_rebuild->schedule();
        });
}

// Only a selected workspace that the user owns has this section. It appears with its heading while
// the members are still loading, because the list is then merely empty.
void WorkspacesSettingsView::rebuildPeople() {
    const auto* selected = m_hub.selected();
    bool shown = selected && isOwnerRole(selected->member.role);
    removeChildren(m_peopleSection);
    m_peopleSection.set_visible(shown);
    if (!shown) return;
    auto& content = addSection(m_peopleSection, "People");
    for (const auto& member : m_state->members) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        row->set_name("workspace-member:" + member.id.toString());
        row->append(makeLabel(member.name, {}, false));
        row->append(makeSpacer());
        if (isOwnerRole(member.role)) {
            row->append(makeLabel("Owner", {kSecondary}, false));
        } else {
            // The button keeps only the id, and confirmRemoval looks the member up again, as the
            // list can be reloaded before the click.
            auto& remove = makeButton("Remove…", [this, id = member.id] { confirmRemoval(id); });
            remove.add_css_class("destructive-action");
            row->append(remove);
        }
        content.append(*row);
    }
}

void WorkspacesSettingsView::confirmForget(const WorkspaceConnectionProfile& profile) {
    m_state->confirmingForget = profile;
    showDialog("Disconnect from this workspace?",
               "Your team’s files stay on the server. Open canvases keep their local recovery copies. You’ll "
               "need another invitation to reconnect.",
               "Disconnect", [this](bool confirmed) {
                   // Either answer takes the profile out of the state, so cancelling leaves
                   // nothing behind for the next confirmation; only a confirmed one goes on to
                   // forget.
                   auto profile = std::exchange(m_state->confirmingForget, std::nullopt);
                   if (confirmed && profile) m_hub.forget(*profile);
               });
}

void WorkspacesSettingsView::confirmRemoval(const Uuid& memberID) {
    auto found = std::find_if(m_state->members.begin(), m_state->members.end(),
                              [&](const WorkspaceMember& member) { return member.id == memberID; });
    if (found == m_state->members.end()) return;
    // Stored as a copy, so the answer does not depend on the list, which loadMembers can clear
    // while the dialog is open.
    m_state->removingMember = *found;
    showDialog(
        "Remove this teammate?",
        "They will lose access to this workspace. Copies they already downloaded remain on their device.",
        "Remove from workspace", [this](bool confirmed) {
            if (confirmed)
                removeMember();
            else
                m_state->removingMember.reset();
        });
}

void WorkspacesSettingsView::removeMember() {
    const auto* selected = m_hub.selected();
    if (!m_state->removingMember || !selected) return;
    auto member = *m_state->removingMember;
    m_hub.removeMember(selected->origin, member.id,
                       [weak = std::weak_ptr<State>(m_state), id = member.id](Result<void> removed) {
                           auto state = weak.lock();
                           if (!state || !state->view) return;
                           if (!removed) return state->view->setMessage(removed.error().message);
                           // The list is corrected in place without another request: with 4
                           // members, erasing one id leaves 3 rows after the rebuild.
                           std::erase_if(state->members,
                                         [&](const WorkspaceMember& member) { return member.id == id; });
                           state->removingMember.reset();
                           state->view->m_rebuild->schedule();
                       });
}

void WorkspacesSettingsView::showDialog(const std::string& title, const std::string& message,
                                        const std::string& action, std::function<void(bool)> answered) {
    // One confirmation at a time: an earlier dialog still open is hidden here, and released when
    // m_dialog is replaced below.
    if (m_dialog) m_dialog->set_visible(false);
    // While the pane is in no window the cast gives null, and the dialog is made without a parent.
    auto* parent = dynamic_cast<Gtk::Window*>(get_root());
    std::unique_ptr<Gtk::MessageDialog> dialog;
    if (parent)
        dialog = std::make_unique<Gtk::MessageDialog>(*parent, title, false, Gtk::MessageType::WARNING,
                                                      Gtk::ButtonsType::NONE, true);
    else
        dialog = std::make_unique<Gtk::MessageDialog>(title, false, Gtk::MessageType::WARNING,
                                                      Gtk::ButtonsType::NONE, true);
    dialog->set_name("workspace-confirmation");
    dialog->set_secondary_text(message);
    dialog->add_button("Cancel", Gtk::ResponseType::CANCEL);
    if (auto* confirm = dialog->add_button(action, Gtk::ResponseType::ACCEPT))
        confirm->add_css_class("destructive-action");
    // Enter cancels by default, so the destructive choice has to be picked on purpose.
    dialog->set_default_response(Gtk::ResponseType::CANCEL);
    // Taken before dialog is moved into m_dialog; the handler needs a pointer to this very dialog,
    // whatever m_dialog holds by then.
    auto* raw = dialog.get();
    // The dialog only hides here: it is released when the next one replaces
    // it or with the pane, never inside its own signal.
    dialog->signal_response().connect([raw, answered = std::move(answered)](int response) {
        raw->set_visible(false);
        // Closing the dialog, or any response other than ACCEPT, counts as no.
        answered(response == Gtk::ResponseType::ACCEPT);
    });
    m_dialog = std::move(dialog);
    m_dialog->present();
}

} // namespace morvex
