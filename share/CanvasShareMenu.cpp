/*
 * Draws the content of the Share popover as a set of pages and builds the widgets of the current
 * page anew whenever something they show has changed. Store, hub, sync, workspace, cloud and
 * copy-mark notices end in scheduleRebuild(), which folds them into one rebuild() on the main
 * loop; rebuild() then reads m_page and the live state and calls the builder for that page. Clicks
 * either move between pages through show() or start an operation that records its outcome in
 * members such as m_invitation and m_error for the next rebuild to show. Since the widgets are
 * thrown away each time, what has to last is kept in members. Code that may run after the popover
 * has gone holds a weak pointer and tests it before touching the popover.
 */
#include "share/CanvasShareMenu.h"

#include "cloud/controller/CloudDocumentController.h"
#include "document/CanvasModel.h"
#include "document/DocumentFileSync.h"
#include "platform/ViewUpdatePriority.h"
#include "share/ExportRules.h"
#include "share/ShareViewStyle.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/views/WorkspaceViewRules.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <glibmm/main.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>

namespace morvex {

using namespace share_views;

namespace {

// A minimum width; the height is left to the page shown.
constexpr int kPopoverWidth = 330;

// Puts plain text on the general clipboard; what it held before is gone.
void copyToClipboard(const std::string& text) {
    // Without a default display nothing is copied, and the caller is not told.
    if (auto display = Gdk::Display::get_default()) display->get_clipboard()->set_text(text);
}

} // namespace

// The web page is given m_services, the popover's own copy, rather than the parameter. m_copied
// and m_error are declared before m_web in the header, so they already exist when its Host is
// filled; moving m_web above them would break that.
CanvasShareMenu::CanvasShareMenu(AppStore& store, DocumentFileSync& sync, const ShareServices& services,
                                 Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_store(store), m_sync(sync), m_services(services),
      m_actions(std::move(actions)), m_copied(services.queue),
      m_web(store, m_services,
            ShareWebPage::Host{
                .copied = m_copied,
                .error = m_error,
                .copy = [this](const std::string& text, std::string key) { copy(text, std::move(key)); },
                .changed =
                    [this] {
                        // isBusy() includes the web page's own operations, so a change there can
                        // alter both what is drawn and whether a click outside may close the
                        // popover.
                        updateDismissible();
                        scheduleRebuild();
                    }}) {
    installStyle();
    add_css_class(kPanel);
    set_size_request(kPopoverWidth, -1);
    set_name("share-menu");

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    header->add_css_class("share-header");
    header->set_margin_start(14);
    header->set_margin_end(14);
    m_title.set_xalign(0);
    m_title.set_hexpand(true);
    header->append(m_title);
    m_back.set_icon_name(symbolIcon("chevron.left"));
    m_back.set_tooltip_text("Back");
    m_back.set_has_frame(false);
    m_back.set_name("share-back");
    m_back.set_valign(Gtk::Align::CENTER);
    m_back.signal_clicked().connect([this] { show(SharePage::overview); });
    header->append(m_back);
    append(*header);

    auto* separator = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    separator->add_css_class("share-separator");
    append(*separator);

    m_body.set_margin(14);
    append(m_body);

    // Button wording such as "Copied" is chosen while a page is built, so a changed mark is seen
    // only after another rebuild.
    m_copied.onChange = [this] { scheduleRebuild(); };
    m_hubSubscriptions.push_back(m_services.hub.connectionsChanged.add([this] { scheduleRebuild(); }));
    m_hubSubscriptions.push_back(m_services.hub.selectedIDChanged.add([this] { scheduleRebuild(); }));
    m_storeSubscription = m_store.observe([this](AppStore::Published field) {
        if (field == AppStore::Published::revision) scheduleRebuild();
        // A canvas selection change: the export scope follows it, and a
        // "Copied" never outlives the selection it was made from.
        if (field == AppStore::Published::selectedItemID) {
            // Only the export page's mark depends on the selection. A file link copied on the
            // overview stays marked when the selection moves, as it names the whole document.
            if (m_page == SharePage::exportPage) m_copied.clear();
            scheduleRebuild();
        }
    });
    if (m_services.workspace)
        m_workspaceSubscription =
            m_services.workspace->observe([this](WorkspaceDocumentController::Published field) {
                using Published = WorkspaceDocumentController::Published;
                // These are the controller's values that the pages read: the sync status uses all
                // three, and the save button uses busy.
                if (field == Published::busy || field == Published::connected || field == Published::error)
                    scheduleRebuild();
            });
    // The repository page warns while the file is in question, and a save
    // under another name moves the document to another place.
    m_syncSubscription = m_sync.observe([this] { scheduleRebuild(); });
    if (m_services.cloud)
        m_cloudSubscription = m_services.cloud->observe([this](CloudDocumentController::Published field) {
            // The workspace page disables its save button during a cloud save, and this rebuild is
            // what enables it again afterwards.
            if (field == CloudDocumentController::Published::busy) scheduleRebuild();
        });
    // The first page is drawn here, without waiting for a notice.
    rebuild();
}

// Both the idle callback and onChange capture this, so they are cut off before the members go.
// Members die in reverse order of declaration, which means m_pendingRebuild is gone before m_web
// and m_copied; a change to the mark in between would otherwise reach scheduleRebuild() with a
// dead connection.
CanvasShareMenu::~CanvasShareMenu() {
    m_pendingRebuild.disconnect();
    m_copied.onChange = nullptr;
}

// Moves to a page and drops the mark and the error of the one before. The web page hears
// disappeared() only when another page replaces it, so going from web to overview calls it, while
// showing web again calls just appeared().
void CanvasShareMenu::show(SharePage page) {
    if (m_page == SharePage::web && page != SharePage::web) m_web.disappeared();
    m_page = page;
    m_copied.clear();
    m_error.reset();
    // Each visit reads the link afresh, and shows so at once.
    if (page == SharePage::web) m_web.appeared();
    // Drawn last, so that the new page, the cleared error and the state set by appeared() show
    // together.
    rebuild();
}

void CanvasShareMenu::scheduleRebuild() {
    // A button is never destroyed inside its own click: rebuilding waits for
    // the next turn of the main loop.
    if (m_pendingRebuild.connected()) return;
    // While this connection is live, further requests return early: three notices in one turn of
    // the loop give one rebuild, which reads the state left by the last of them.
    m_pendingRebuild = Glib::signal_idle().connect(
        [this] {
            rebuild();
            // Returning false removes the idle source, so it runs once per request.
            return false;
        },
        kViewUpdatePriority);
}

void CanvasShareMenu::rebuild() {
    // This pass covers any request still waiting, for instance one made just before show() called
    // here directly; leaving it connected would draw the same page twice.
    m_pendingRebuild.disconnect();
    // The place in the repository follows the document's file, whichever page shows.
    if (m_locationFile != m_store.model().fileURL()) loadLocation();
    m_title.set_text(std::string(sharePageTitle(m_page)));
    m_back.set_visible(m_page != SharePage::overview);
    // Leaving is held back while an operation runs, because its progress is drawn on its own page
    // and show() would clear the error it may report.
    m_back.set_sensitive(!isBusy());
    // No builder may keep a pointer to these widgets for a later pass.
    removeChildren(m_body);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    switch (m_page) {
    // The overview fills m_body directly, with that box's spacing of 8. The other pages go into
    // the inner box at 12, which the web page narrows to 8.
    case SharePage::overview:
        buildOverview(m_body);
        break;
    case SharePage::workspace:
        buildWorkspacePage(*content);
        m_body.append(*content);
        break;
    case SharePage::invite:
        buildInvitationPage(*content);
        m_body.append(*content);
        break;
    case SharePage::exportPage:
        buildExportPage(*content);
        m_body.append(*content);
        break;
    case SharePage::repository:
        buildRepositoryPage(*content);
        m_body.append(*content);
        break;
    case SharePage::web:
        content->set_spacing(8);
        m_web.build(*content);
        m_body.append(*content);
        break;
    }

    // The error stands below whichever page is current and stays through rebuilds until show() or
    // a new operation clears it.
    if (m_error) {
        auto& line = makeLabel(*m_error, {kWarning});
        line.set_selectable(true);
        line.set_name("share-error");
        m_body.append(line);
    }
}

// Chooses between two sets of rows by whether the document has a workspace reference: with one, it
// offers the file link, sync status, web page and invitations; without one, the ways to start
// sharing. The export row and the local copy follow in both cases.
void CanvasShareMenu::buildOverview(Gtk::Box& body) {
    const auto& model = m_store.model();
    auto& title = makeLabel(model.title(), {kTitle});
    title.set_lines(2);
    title.set_ellipsize(Pango::EllipsizeMode::END);
    title.set_name("share-document-title");
    body.append(title);

    if (const auto& reference = model.workspaceReference()) {
        const auto* profile = workspaceProfile(m_services.hub.connections(), reference);
        auto& name = makeLabel(workspaceNameLine(profile, *reference), {kCaption});
        name.set_name("share-workspace-name");
        body.append(name);
        body.append(
            makeActionButton(m_copied.shows(std::string(kFileLinkCopyKey)) ? "Copied" : "Copy file link",
                             [this] { copyFileLink(); }));
        body.append(makeLabel("Workspace members can open and edit.", {kCaption}));
        buildWorkspaceBlock(body);
        body.append(route("Share on web\u2026", "Publish a view-only snapshot", "globe", SharePage::web));
        body.append(
            route("Invite teammates\u2026", "Workspace access", "person.badge.plus", SharePage::invite));
    } else {
        auto& state = makeLabel(
            std::string(localStateLine(model.cloudReference().has_value(), model.fileURL().has_value())),
            {kCaption});
        state.set_name("share-state-line");
        body.append(state);
        body.append(
            route("Share in workspace\u2026", "Live canvas for your team", "cloud", SharePage::workspace));
        body.append(route("Share through repository\u2026", "Save, push, and copy a reference",
                          "arrow.triangle.branch", SharePage::repository));
    }

    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->add_css_class("share-separator");
    body.append(*divider);
    // Judged by all the items, not by the selection, although the row's tooltip describes the
    // selection's scope.
    bool pageHasItems = canExport(model.items());
    auto& exportRow = route("Export\u2026", exportScopeText(), "arrow.down.to.line", SharePage::exportPage);
    exportRow.set_sensitive(pageHasItems);
    body.append(exportRow);
    if (!pageHasItems) body.append(makeLabel("Add a frame to export.", {kCaption}));

    if (offersLocalCopy(model.workspaceReference().has_value(), model.cloudReference().has_value())) {
        body.append(makeActionButton("Save a local copy\u2026", [this] {
            // False starts the save panel outside the repository. The callbacks in Actions may be
            // left empty, so each is tested before it is called.
            if (m_actions.saveLocally) m_actions.saveLocally(false);
        }));
    }
}

// Adds the state of the live sync to the overview, or nothing when the tab has no workspace
// controller or there is nothing to report.
void CanvasShareMenu::buildWorkspaceBlock(Gtk::Box& body) {
    const auto& workspace = m_services.workspace;
    if (!workspace) return;
    switch (workspaceSyncStatus(workspace->error().has_value(), workspace->busy(), m_store.model().isDirty(),
                                workspace->connected())) {
    // The message is read straight from the optional, so this status must be returned only when an
    // error is set.
    case WorkspaceSyncStatus::failed: {
        auto& text = makeLabel(*workspace->error(), {kWarning});
        text.set_name("share-workspace-error");
        body.append(text);
        // The lambda copies the shared pointer, so the controller lives at least as long as this
        // button's handler.
        body.append(makeActionButton("Retry sync", [workspace] { workspace->retry(); }));
        break;
    }
    case WorkspaceSyncStatus::saving:
        body.append(makeLabel("Saving\u2026", {kCaption}));
        break;
    case WorkspaceSyncStatus::reconnecting:
        body.append(makeLabel("Reconnecting\u2026", {kCaption}));
        break;
    case WorkspaceSyncStatus::none:
        break;
    }
}

void CanvasShareMenu::buildWorkspacePage(Gtk::Box& page) {
    const auto& hub = m_services.hub;
    if (hub.connections().empty()) {
        page.append(makeLabel("Join or host a workspace in Settings.", {kCaption}));
        page.append(makeActionButton("Open workspace settings\u2026", [this] { openSettings(); }));
        return;
    }
    page.append(makeLabel("Save a workspace copy. Your local original stays here.", {kCaption}));
    // There may be connections with none selected; the name line is then left out.
    if (const auto* selected = hub.selected()) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        line->set_name("share-selected-workspace");
        line->append(makeSymbol("cloud"));
        line->append(makeLabel(selected->name, {}, false));
        page.append(*line);
    }
    page.append(makeLabel("Workspace members can edit", {kCaption}));
    auto& save = makeActionButton("Save & copy link\u2026", [this] { saveAndCopyLink(); });
    bool workspaceBusy = m_services.workspace && m_services.workspace->busy();
    bool cloudBusy = m_services.cloud && m_services.cloud->busy();
    // Saving needs a controller and no save under way on either side. With an idle workspace and a
    // busy cloud controller the button is off, until the cloud's busy notice rebuilds the page.
    save.set_sensitive(m_services.workspace && !workspaceBusy && !cloudBusy);
    page.append(save);
}

void CanvasShareMenu::buildInvitationPage(Gtk::Box& page) {
    const auto& reference = m_store.model().workspaceReference();
    const auto* profile = workspaceProfile(m_services.hub.connections(), reference);
    // The profile is null when the reference matches none of the hub's connections, hence the
    // general title.
    auto& title = makeLabel(profile ? profile->name : "Workspace", {kTitle});
    page.append(title);
    if (canInvite(profile, reference.has_value())) {
        page.append(makeLabel("Workspace editing access \u00b7 7 days \u00b7 25 people", {kCaption}));
        auto& button =
            makeActionButton(std::string(invitationButtonTitle(
                                 m_copied.shows(std::string(kInvitationCopyKey)), m_invitation.has_value())),
                             [this] { invite(); });
        button.set_name("share-invitation");
        button.set_sensitive(!m_inviting);
        page.append(button);
        if (m_inviting) {
            auto* progress = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
            auto* spinner = Gtk::make_managed<Gtk::Spinner>();
            spinner->start();
            progress->append(*spinner);
            progress->append(
                makeLabel(std::string(invitationProgressText(m_invitation.has_value())), {kCaption}, false));
            page.append(*progress);
        }
    } else {
        page.append(makeLabel("Ask a workspace owner for an invitation.", {kCaption}));
    }
    // Opening the settings closes the popover, which has to stay open until the invitation is
    // answered.
    auto& settings = makeActionButton("Workspace settings\u2026", [this] { openSettings(); });
    settings.set_sensitive(!m_inviting);
    page.append(settings);
}

// Makes one navigation row whose click shows the target page. The detail text appears only as a
// tooltip. The button is managed, so the caller must append it to a container, and may first
// change it, as the export row does with its sensitivity.
Gtk::Widget& CanvasShareMenu::route(const std::string& title, const std::string& detail,
                                    std::string_view symbol, SharePage target) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto& image = makeSymbol(symbol);
    image.set_size_request(20, -1);
    row->append(image);
    auto& label = makeLabel(title, {}, false);
    label.set_ellipsize(Pango::EllipsizeMode::END);
    label.set_hexpand(true);
    row->append(label);
    auto& chevron = makeSymbol("chevron.right");
    chevron.set_pixel_size(10);
    row->append(chevron);

    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*row);
    button->add_css_class(kRow);
    button->set_hexpand(true);
    button->set_tooltip_text(detail);
    // The row is found by its title.
    button->set_name(title);
    button->signal_clicked().connect([this, target] { show(target); });
    return *button;
}

// Copies the text and records the key, which the builders pass to m_copied.shows() to choose a
// button's wording.
void CanvasShareMenu::copy(const std::string& text, std::string key) {
    copyToClipboard(text);
    m_copied.mark(std::move(key));
}

// The reference is read at the click, not when the button was built. Without a reference or a
// link, the clipboard and the mark stay as they were.
void CanvasShareMenu::copyFileLink() {
    const auto& reference = m_store.model().workspaceReference();
    if (!reference) return;
    if (auto link = workspaceFileLink(*reference)) copy(*link, std::string(kFileLinkCopyKey));
}

// Prepares the link copy first, then closes the popover and opens the save panel, so the follow-up
// is in place before a save can start from that panel.
void CanvasShareMenu::saveAndCopyLink() {
    auto workspace = m_services.workspace;
    if (!workspace) return;
    // The controller runs it once the canvas is on the server; the popover is long gone by then.
    std::weak_ptr<WorkspaceDocumentController> weak = workspace;
    // The function is stored in the controller itself, so a strong pointer here would form a cycle
    // and keep the controller alive.
    workspace->afterSave = [weak] {
        auto controller = weak.lock();
        if (!controller) return;
        // Read after the save, because this page is offered for documents that have no workspace
        // reference yet.
        const auto& reference = controller->model().workspaceReference();
        if (!reference) return;
        // Uses the free function instead of copy(), which would need the popover for its mark.
        if (auto link = workspaceFileLink(*reference)) copyToClipboard(*link);
    };
    if (m_actions.close) m_actions.close();
    workspace->setPanel(WorkspaceDocumentController::Panel::save);
}

void CanvasShareMenu::openSettings() {
    if (m_actions.close) m_actions.close();
    m_services.hub.setShowSettings(true);
}

// Asks the hub for an invitation link, one request at a time. The flag is set and the old error
// dropped before the rebuild, so the page shows the spinner and a disabled button while the answer
// is awaited.
void CanvasShareMenu::invite() {
    const auto& reference = m_store.model().workspaceReference();
    if (!reference || m_inviting) return;
    setInviting(true);
    m_error.reset();
    rebuild();
    std::weak_ptr<bool> alive = m_alive;
    m_services.hub.validInvitation(m_invitation, reference->origin, [this, alive](Result<std::string> link) {
        // Must come before any use of this: m_alive dies with the popover, and this weak pointer
        // then reads as expired.
        if (alive.expired()) return;
        if (link) {
            // Kept for the next request, which passes it back to the hub. A failure leaves the
            // earlier link in place.
            m_invitation = *link;
            copy(*link, std::string(kInvitationCopyKey));
        } else {
            m_error = link.error().message;
        }
        setInviting(false);
        scheduleRebuild();
    });
}

// The flag changes first, since updateDismissible() reads it through isBusy(). Drawing the change
// is left to the caller.
void CanvasShareMenu::setInviting(bool inviting) {
    m_inviting = inviting;
    updateDismissible();
}

// Reports the combined state, not that of the operation which just ended: if an invitation
// finishes while the web page is still busy, the value sent is still false.
void CanvasShareMenu::updateDismissible() {
    if (m_actions.dismissibleChanged) m_actions.dismissibleChanged(!isBusy());
}

} // namespace morvex
