/*
 * Shows the state of a shared canvas as a button with a popover for inviting, copying links,
 * retrying and following people. Controller changes go through refresh(), which updates the button
 * in place and schedules a popover rebuild only while it is open; hub connection changes schedule
 * a rebuild directly. The popover is rebuilt from nothing each time, so anything that must outlast
 * a rebuild, such as a received invitation, lives in the shared state. That state also lets an
 * invitation reply find out whether the widget still exists.
 */
#include "workspace/views/WorkspaceConnectionStatus.h"

#include "document/CanvasModel.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/views/WorkspaceViewRules.h"

#include <gtk/gtk.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

namespace morvex {

using namespace workspace_views;

namespace {

// The button is managed, so the container the caller appends it to takes over its lifetime.
Gtk::Button& makeIconButton(std::string_view symbol, const std::string& title, std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_icon_name(workspaceSymbolIcon(symbol));
    button->set_has_frame(false);
    button->set_tooltip_text(title);
    button->signal_clicked().connect([action = std::move(action)] { action(); });
    return *button;
}

// Puts breaks between lines only: "main" and "draft" become two lines with no break at the end,
// and an empty list gives an empty text.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

} // namespace

WorkspacePersonRow::WorkspacePersonRow(std::string name, std::vector<std::string> branches, bool canLocate,
                                       bool following, std::function<void()> reveal,
                                       std::function<void()> toggleFollowing)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
    set_valign(Gtk::Align::START);
    auto& symbol = makeSymbol("person.circle");
    symbol.add_css_class(kSecondary);
    symbol.set_valign(Gtk::Align::START);
    append(symbol);

    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    auto& nameLabel = makeLabel(name, {}, false);
    // A long name is cut at the end to stay on one line, so the tooltip carries it in full.
    nameLabel.set_ellipsize(Pango::EllipsizeMode::END);
    nameLabel.set_single_line_mode(true);
    nameLabel.set_tooltip_text(name);
    lines->append(nameLabel);
    auto joined = joinedLines(branches);
    auto& branchLabel = makeLabel(joined, {kSecondary, kCaption});
    branchLabel.set_tooltip_text(joined);
    lines->append(branchLabel);
    // The text column takes the spare width, which pushes the two buttons to the end of the row.
    lines->set_hexpand(true);
    append(*lines);

    auto& show = makeIconButton("location", "Show on canvas", std::move(reveal));
    show.set_sensitive(canLocate);
    append(show);
    auto& follow = makeIconButton(following ? "pause.fill" : "eye", following ? "Stop following" : "Follow",
                                  std::move(toggleFollowing));
    follow.set_sensitive(canLocate);
    append(follow);
}

// Held by a shared pointer of the widget and reached through a weak one by the invitation reply,
// which may come after the widget is gone. `view` is valid only while the widget lives; its
// destructor sets it to null.
struct WorkspaceConnectionStatus::State {
    WorkspaceConnectionStatus* view = nullptr;
    std::optional<std::string> invitation;
    std::optional<std::string> inviteError;
};

WorkspaceConnectionStatus::WorkspaceConnectionStatus(std::shared_ptr<WorkspaceDocumentController> controller)
    : WorkspaceConnectionStatus(std::move(controller), WorkspaceHub::shared()) {}

WorkspaceConnectionStatus::WorkspaceConnectionStatus(std::shared_ptr<WorkspaceDocumentController> controller,
                                                     WorkspaceHub& hub)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), m_controller(std::move(controller)), m_hub(hub),
      m_state(std::make_shared<State>()) {
    m_state->view = this;
    installStyle();
    // Must exist before the popover and the subscriptions are used, since both the connection
    // handler and refresh() schedule through it.
    m_rebuild = std::make_unique<Coalescer>([this] { rebuildPopover(); });
    build();
    m_controllerSubscription =
        m_controller->observe([this](WorkspaceDocumentController::Published) { refresh(); });
    // A connection change can alter the workspace name or the member's role, which only the
    // popover shows, so the button is left alone.
    m_connectionsSubscription = m_hub.connectionsChanged.add([this] { m_rebuild->schedule(); });
    refresh();
}

WorkspaceConnectionStatus::~WorkspaceConnectionStatus() {
    m_state->view = nullptr;
}

void WorkspaceConnectionStatus::build() {
    m_buttonContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    m_symbol = Gtk::make_managed<Gtk::Image>();
    m_label = Gtk::make_managed<Gtk::Label>();
    m_label->set_name("workspace-status-label");
    m_buttonContent->append(*m_symbol);
    m_buttonContent->append(*m_label);

    m_button = Gtk::make_managed<Gtk::MenuButton>();
    m_button->set_name("workspace-status");
    // The qualified gobj() yields the GtkWidget pointer the C function takes; the box's own gobj()
    // would yield a GtkBox pointer.
    gtk_menu_button_set_child(m_button->gobj(), m_buttonContent->Gtk::Widget::gobj());
    m_button->set_has_frame(false);
    m_button->add_css_class("workspace-status-button");

    m_popoverContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    m_popoverContent->set_size_request(kPopoverWidth, -1);
    m_popoverContent->add_css_class(kPanel);
    m_popover = Gtk::make_managed<Gtk::Popover>();
    m_popover->set_name("workspace-status-popover");
    m_popover->set_child(*m_popoverContent);
    // Filled as it opens, because refresh() leaves a closed popover's content untouched and it may
    // be out of date by now.
    m_popover->signal_show().connect([this] {
        m_showingStatus = true;
        rebuildPopover();
    });
    // The user can also close the popover without setShowingStatus(), so the flag follows the
    // signal.
    m_popover->signal_closed().connect([this] { m_showingStatus = false; });
    m_button->set_popover(*m_popover);
    append(*m_button);
}

void WorkspaceConnectionStatus::setShowingStatus(bool showing) {
    if (showing == m_showingStatus) return;
    if (showing)
        m_button->popup();
    else
        m_button->popdown();
    // The flag is set here as well, so it is right on return whether or not the popover's signals
    // have run yet.
    m_showingStatus = showing;
}

void WorkspaceConnectionStatus::refresh() {
    const auto& reference = m_controller->model().workspaceReference();
    set_visible(reference.has_value());
    // A canvas without a workspace reference has no status to show, so the popover is closed along
    // with the hidden button.
    if (!reference) {
        setShowingStatus(false);
        return;
    }
    auto persons = WorkspaceDocumentController::people(m_controller->peers());
    // Either kind of error counts as a failure here, matching the single failure row in the
    // popover.
    bool failed = m_controller->error() || m_controller->assetError();
    // Opening a canvas (its replica built, its first merge) is work under
    // way like a sync, and reads the same.
    bool working = m_controller->busy() || m_controller->preparing();
    auto status = workspaceStatusLabel(failed, working, m_controller->connected(), persons.size());
    m_label->set_text(status.text);
    m_symbol->set_from_icon_name(workspaceSymbolIcon(status.symbol));
    // The same widget is restyled on each refresh, so each branch removes the other's class;
    // otherwise both would pile up after a change of status.
    if (status.needsAttention) {
        m_buttonContent->remove_css_class(kSecondary);
        m_buttonContent->add_css_class(kAttention);
    } else {
        m_buttonContent->remove_css_class(kAttention);
        m_buttonContent->add_css_class(kSecondary);
    }
    if (m_showingStatus) m_rebuild->schedule();
}

// Empties the popover and builds it again from the controller, the hub and the shared state.
// Without a workspace reference it stays empty.
void WorkspaceConnectionStatus::rebuildPopover() {
    removeChildren(*m_popoverContent);
    const auto& reference = m_controller->model().workspaceReference();
    if (!reference) return;

    // The first connection with the reference's origin supplies the name and the role. With no
    // match the header reads "Workspace" and the invite button is left out, since ownership is not
    // known.
    const WorkspaceConnectionProfile* workspace = nullptr;
    for (const auto& profile : m_hub.connections())
        if (profile.origin == reference->origin) {
            workspace = &profile;
            break;
        }
    bool owner = workspace && isOwnerRole(workspace->member.role);

    auto& header = makeLabel(workspace ? workspace->name : "Workspace", {kSectionTitle}, false);
    header.set_name("workspace-status-header");
    header.set_margin(14);
    m_popoverContent->append(header);
    m_popoverContent->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    actions->set_margin(14);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_valign(Gtk::Align::CENTER);
    // One button serves both steps: once an invitation is held, its title changes and invite()
    // copies the link without another request.
    if (owner)
        row->append(
            makeButton(m_state->invitation ? "Copy invitation" : "Invite people…", [this] { invite(); }));
    row->append(makeButton("Copy canvas link", [this] { copyCanvasLink(); }));
    auto& settings = makeIconButton("gearshape", "Workspace settings", [this] { openSettings(); });
    settings.set_name("workspace-status-settings");
    settings.set_tooltip_text("Workspace settings · manage people and invitations");
    row->append(settings);
    actions->append(*row);
    if (m_state->invitation)
        actions->append(makeLabel("Invitation copied · expires in 7 days", {kCaption, kSecondary}));
    if (m_state->inviteError) actions->append(makeLabel(*m_state->inviteError, {kAttention}));
    if (m_controller->interactionNotice())
        actions->append(makeLabel(*m_controller->interactionNotice(), {kAttention}));
    // The general error goes before the asset error, so with both present only the first is shown
    // until it clears.
    const auto& failure = m_controller->error() ? m_controller->error() : m_controller->assetError();
    if (failure) {
        auto* failureRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        failureRow->set_valign(Gtk::Align::CENTER);
        auto& text = makeLabel(*failure, {kAttention});
        text.set_hexpand(true);
        failureRow->append(text);
        failureRow->append(makeButton("Try again", [this] { m_controller->retry(); }));
        actions->append(*failureRow);
    }
    m_popoverContent->append(*actions);

    auto persons = WorkspaceDocumentController::people(m_controller->peers());
    auto* people = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    people->set_margin(14);
    auto* peopleHeader = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    peopleHeader->set_tooltip_text("Last reported branch; updates while connected.");
    peopleHeader->append(makeLabel("People", {kSectionTitle}, false));
    auto& badge = makeLabel(std::to_string(persons.size()), {"workspace-badge"}, false);
    badge.set_name("workspace-people-count");
    peopleHeader->append(badge);
    people->append(*peopleHeader);

    // Collects one count per person in row order: two people with 2 and 1 branches give {2, 1},
    // from which the list's height is worked out below.
    std::vector<std::size_t> branchCounts;
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    rows->set_hexpand(true);
    for (const auto& person : persons) {
        branchCounts.push_back(person.branches.size());
        bool canLocate = m_controller->locatableUserIDs().contains(person.id);
        bool following = m_controller->followingUserID() == person.id;
        // The callbacks copy the id because `persons` is local to this rebuild, while the buttons
        // can be clicked long after it returns.
        auto* personRow = Gtk::make_managed<WorkspacePersonRow>(
            person.name, person.branches, canLocate, following,
            [this, id = person.id] { m_controller->revealPeer(id); },
            [this, id = person.id] { m_controller->toggleFollowing(id); });
        personRow->set_name("workspace-person:" + person.id.toString());
        rows->append(*personRow);
    }
    auto height = peopleListHeight(branchCounts);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_name("workspace-people-list");
    // The list never scrolls sideways; a vertical scrollbar appears when the rows need more than
    // the height they are given.
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_child(*rows);
    scroller->set_size_request(-1, height);
    // A height of zero hides the scroller, so it takes no space under the header.
    scroller->set_visible(height > 0);
    people->append(*scroller);
    m_popoverContent->append(*people);
}

// Copies the invitation already held, or requests one from the hub and copies it when the reply
// comes.
void WorkspaceConnectionStatus::invite() {
    if (m_state->invitation) return copyPlainText(*this, *m_state->invitation);
    const auto& reference = m_controller->model().workspaceReference();
    if (!reference) return;
    // No progress state: the button keeps its title while the request runs.
    m_hub.invitation(reference->origin, [weak = std::weak_ptr<State>(m_state)](Result<std::string> link) {
        auto state = weak.lock();
        // The state may be gone, or still held while its widget has been destroyed; in both cases
        // the reply has nowhere to go.
        if (!state || !state->view) return;
        if (link) {
            state->invitation = *link;
            // A link that arrives clears the message of an earlier failed attempt, so the two are
            // not shown together.
            state->inviteError.reset();
            copyPlainText(*state->view, *link);
        } else {
            state->inviteError = link.error().message;
        }
        // Changes the button's title and shows the new notice or error, neither of which refresh()
        // is told about.
        state->view->m_rebuild->schedule();
    });
}

void WorkspaceConnectionStatus::copyCanvasLink() {
    const auto& reference = m_controller->model().workspaceReference();
    if (!reference) return;
    // When no link can be made from the reference, the clipboard is left as it was.
    if (auto link = workspaceFileLink(*reference)) copyPlainText(*this, *link);
}

void WorkspaceConnectionStatus::openSettings() {
    // The popover is closed before the hub is asked to show the settings.
    setShowingStatus(false);
    m_hub.setShowSettings(true);
}

} // namespace morvex
