/*
 * Builds the sheet that lists and opens a workspace's canvases or saves the tab's canvas as a new
 * file, and the modal window around it. What it shows comes from the controller (panel, busy,
 * failures), the hub (connections, selection) and its own State, and refresh() derives the widgets
 * from all three, so a change to State must be followed by refresh(). The first mapping calls
 * load(), whose answer goes into State, from where rebuildFiles() makes the rows that lead to
 * open(). Saving is handed to the controller. Cancelling, a finished open and closing the window
 * end alike, by emptying the controller's panel.
 */
#include "workspace/views/WorkspaceFilesSheet.h"

#include "document/CanvasModel.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/views/WorkspaceViewRules.h"
#include "workspace/views/WorkspaceViewSupport.h"

#include <gtk/gtk.h>
#include <gtkmm/linkbutton.h>
#include <gtkmm/stringlist.h>

namespace morvex {

using namespace workspace_views;
using Panel = WorkspaceDocumentController::Panel;
using Published = WorkspaceDocumentController::Published;

// What a running request may still reach after the sheet is gone. The sheet holds the only lasting
// shared pointer and requests hold weak ones, so a callback must both lock the pointer and find
// `sheet` set before it touches a widget.
struct WorkspaceFilesSheet::State {
    WorkspaceFilesSheet* sheet = nullptr;
    // The name as typed, kept in step by the entry's change signal; refresh() and save() read it
    // from here rather than from the entry.
    std::string title;
    std::vector<WorkspaceFile> files;
    // Shared by the list request and by open(), so either one disables the picker, the rows and
    // the refresh button and makes canDismiss() false.
    bool loading = false;
    std::optional<std::string> error;
    bool appeared = false;
    // The selection that was last acted on. Comparing against it tells a real change of workspace
    // from a mere rebuild of the picker, which passes through selectionChanged() as well.
    std::optional<std::string> seenSelectedID;
};

WorkspaceFilesSheet::WorkspaceFilesSheet(std::shared_ptr<WorkspaceDocumentController> controller,
                                         Actions actions)
    : WorkspaceFilesSheet(std::move(controller), WorkspaceHub::shared(), std::move(actions)) {}

WorkspaceFilesSheet::WorkspaceFilesSheet(std::shared_ptr<WorkspaceDocumentController> controller,
                                         WorkspaceHub& hub, Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL), m_controller(std::move(controller)), m_hub(hub),
      m_actions(std::move(actions)), m_state(std::make_shared<State>()) {
    m_state->sheet = this;
    // Recorded before rebuildPicker() runs below, so that the selection already in place does not
    // count as a change.
    m_state->seenSelectedID = m_hub.selectedID();
    installStyle();
    build();
    // The refresh is needed besides the new picker, because the first connection added or the last
    // one removed switches between the hint about joining and the forms.
    m_connectionsSubscription = m_hub.connectionsChanged.add([this] {
        rebuildPicker();
        refresh();
    });
    m_selectionSubscription = m_hub.selectedIDChanged.add([this] { selectionChanged(); });
    // These four fields are the ones refresh() reads from the controller; if it comes to read
    // another, that field belongs in this condition too.
    m_controllerSubscription = m_controller->observe([this](Published field) {
        if (field == Published::panel || field == Published::busy || field == Published::error ||
            field == Published::assetError)
            refresh();
    });
    signal_map().connect([this] { appeared(); });
    rebuildPicker();
    refresh();
}

// Clearing the back pointer covers a callback that has already locked the state: the lock keeps
// State alive, but not the sheet.
WorkspaceFilesSheet::~WorkspaceFilesSheet() {
    m_state->sheet = nullptr;
}

void WorkspaceFilesSheet::setActions(Actions actions) {
    m_actions = std::move(actions);
}

bool WorkspaceFilesSheet::canDismiss() const {
    return !m_controller->busy() && !m_state->loading;
}

// Creates every widget of both modes once and in display order. Nothing is shown or hidden here:
// refresh() picks the visible parts, so switching modes needs no rebuilding.
void WorkspaceFilesSheet::build() {
    set_spacing(18);
    set_margin(24);
    set_size_request(kWidth, -1);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_heading.add_css_class("title-3");
    m_heading.set_xalign(0);
    header->append(m_heading);
    header->append(makeSpacer());
    m_cancelButton.set_name("workspace-cancel");
    m_cancelButton.signal_clicked().connect([this] { cancel(); });
    header->append(m_cancelButton);
    append(*header);

    m_noWorkspace.set_spacing(8);
    m_noWorkspace.append(
        makeLabel("Join your team’s workspace or create your own in Settings. You can always save locally.",
                  {kSecondary}));
    auto* settings = Gtk::make_managed<Gtk::LinkButton>("", "Workspace settings…");
    settings->set_halign(Gtk::Align::START);
    // The link has no address of its own. Returning true marks the click as handled, and
    // connecting ahead of the default handler (the final false) keeps GTK from trying to open the
    // empty address.
    settings->signal_activate_link().connect(
        [this] {
            if (m_actions.openSettings) m_actions.openSettings();
            return true;
        },
        false);
    m_noWorkspace.append(*settings);
    append(m_noWorkspace);

    m_pickerRow.set_spacing(8);
    m_pickerRow.append(makeLabel("Workspace", {}, false));
    m_picker.set_name("workspace-picker");
    m_picker.set_hexpand(true);
    m_picker.property_selected().signal_changed().connect([this] { pickerChanged(); });
    m_pickerRow.append(m_picker);
    append(m_pickerRow);

    m_openForm.set_spacing(12);
    m_emptyLabel.set_text("No canvases here yet. Save your first canvas to this workspace.");
    m_emptyLabel.set_xalign(0);
    m_emptyLabel.set_wrap(true);
    m_emptyLabel.add_css_class(kSecondary);
    m_openForm.append(m_emptyLabel);
    m_fileRows.set_spacing(6);
    // The list takes its natural height up to the maximum of 300 and scrolls vertically beyond
    // that; it does not scroll sideways.
    m_filesScroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_filesScroller.set_max_content_height(300);
    m_filesScroller.set_propagate_natural_height(true);
    m_filesScroller.set_child(m_fileRows);
    m_openForm.append(m_filesScroller);
    m_refreshButton.set_name("workspace-refresh");
    m_refreshButton.set_halign(Gtk::Align::START);
    m_refreshButton.signal_clicked().connect([this] { load(); });
    m_openForm.append(m_refreshButton);
    append(m_openForm);

    m_saveForm.set_spacing(12);
    m_titleField.set_name("workspace-canvas-name");
    m_titleField.set_placeholder_text("Canvas name");
    // Runs for typing and also when appeared() fills in the name, so State::title and the save
    // button follow in both cases. refresh() does not write to the entry, so this cannot loop.
    m_titleField.signal_changed().connect([this] {
        m_state->title = m_titleField.get_text().raw();
        refresh();
    });
    m_saveForm.append(m_titleField);
    m_saveForm.append(makeLabel("Everyone in this workspace can open, edit, and comment together.",
                                {kSecondary, kCallout}));
    m_saveButton.set_name("workspace-save");
    m_saveButton.add_css_class("suggested-action");
    m_saveButton.set_halign(Gtk::Align::START);
    m_saveButton.signal_clicked().connect([this] { save(); });
    m_saveForm.append(m_saveButton);
    append(m_saveForm);

    m_spinner.set_halign(Gtk::Align::START);
    append(m_spinner);

    m_failureLabel.set_name("workspace-failure");
    m_failureLabel.set_xalign(0);
    m_failureLabel.set_wrap(true);
    m_failureLabel.set_selectable(true);
    m_failureLabel.add_css_class(kAttention);
    m_failureLabel.add_css_class(kCallout);
    append(m_failureLabel);
}

// A widget is mapped again each time it is shown anew; the flag limits this to the first time, so
// a name the user has typed is not replaced later. The current selection is noted before load(),
// so that selectionChanged() does not list the same workspace a second time.
void WorkspaceFilesSheet::appeared() {
    if (m_state->appeared) return;
    m_state->appeared = true;
    m_state->seenSelectedID = m_hub.selectedID();
    m_titleField.set_text(m_controller->model().title());
    load();
}

// Reads everything afresh and sets each widget outright, so it can be called at any time and
// repeatedly. It only toggles the existing file rows; after `files` changes, rebuildFiles() has to
// run as well.
void WorkspaceFilesSheet::refresh() {
    bool opening = m_controller->panel() == Panel::open;
    bool busy = m_controller->busy();
    bool loading = m_state->loading;
    bool hasWorkspaces = !m_hub.connections().empty();

    m_heading.set_text(opening ? "Open from workspace" : "Save to workspace");
    m_cancelButton.set_sensitive(!busy);
    m_noWorkspace.set_visible(!hasWorkspaces);
    m_pickerRow.set_visible(hasWorkspaces);
    m_picker.set_sensitive(!loading && !busy);
    m_openForm.set_visible(hasWorkspaces && opening);
    m_saveForm.set_visible(hasWorkspaces && !opening);

    m_emptyLabel.set_visible(m_state->files.empty() && !loading);
    m_filesScroller.set_visible(!m_state->files.empty());
    // A new row starts out enabled, which is why refresh() follows rebuildFiles() wherever a load
    // may be running.
    for (auto* row = m_fileRows.get_first_child(); row; row = row->get_next_sibling())
        row->set_sensitive(!loading);
    m_refreshButton.set_sensitive(!loading);

    m_saveButton.set_label(busy ? "Saving…" : "Save to workspace");
    m_saveButton.set_sensitive(canSaveToWorkspace(busy, m_state->title));

    m_spinner.set_visible(loading);
    m_spinner.set_spinning(loading);

    auto failure = filesSheetFailure(m_state->error, m_controller->error(), m_controller->assetError());
    m_failureLabel.set_text(failure.value_or(""));
    m_failureLabel.set_visible(failure.has_value());
}

// Fills the drop-down and m_pickerOrigins in the same order, so a position in one is valid in the
// other. The guard is up while the model is replaced, since that can move the drop-down's
// selection and pickerChanged() would pass it on to the hub as the user's choice.
// selectionChanged() then restores the hub's selection.
void WorkspaceFilesSheet::rebuildPicker() {
    m_updatingPicker = true;
    std::vector<Glib::ustring> names;
    m_pickerOrigins.clear();
    for (const auto& profile : m_hub.connections()) {
        names.emplace_back(profile.name);
        m_pickerOrigins.push_back(profile.origin);
    }
    m_picker.set_model(Gtk::StringList::create(names));
    m_updatingPicker = false;
    selectionChanged();
}

void WorkspaceFilesSheet::selectionChanged() {
    // Stays at this value when the hub's selection matches no connection; the drop-down then shows
    // nothing chosen.
    guint index = GTK_INVALID_LIST_POSITION;
    for (std::size_t i = 0; i < m_pickerOrigins.size(); ++i)
        if (m_hub.selectedID() == m_pickerOrigins[i]) {
            index = static_cast<guint>(i);
            break;
        }
    if (m_picker.get_selected() != index) {
        m_updatingPicker = true;
        m_picker.set_selected(index);
        m_updatingPicker = false;
    }
    // Reached after every rebuild of the picker too; without this check, any change to the
    // connections would fetch the list again.
    if (m_hub.selectedID() == m_state->seenSelectedID) return;
    m_state->seenSelectedID = m_hub.selectedID();
    // Before the first mapping only the selection is noted, since appeared() does the first load.
    if (m_state->appeared) load();
}

void WorkspaceFilesSheet::pickerChanged() {
    if (m_updatingPicker) return;
    auto index = m_picker.get_selected();
    // Also turns away GTK_INVALID_LIST_POSITION, the largest guint, which the drop-down reports
    // when nothing is chosen.
    if (index >= m_pickerOrigins.size()) return;
    if (m_hub.selectedID() != m_pickerOrigins[index]) m_hub.setSelectedID(m_pickerOrigins[index]);
}

// Empties the old list and failure first, so files of a previously selected workspace are not left
// on display during the request. In save mode or without a selected workspace it stops there and
// only redraws.
void WorkspaceFilesSheet::load() {
    m_state->files.clear();
    m_state->error.reset();
    rebuildFiles();
    const auto* selected = m_hub.selected();
    if (m_controller->panel() != Panel::open || !selected) return refresh();
    // Raised before the request goes out, so that the answer, however soon it comes, is what
    // lowers it.
    m_state->loading = true;
    refresh();
    m_hub.request<std::vector<WorkspaceFile>>(
        selected->origin, "documents", "GET", std::nullopt, true, {},
        [weak = std::weak_ptr<State>(m_state)](Result<std::vector<WorkspaceFile>> files) {
            auto state = weak.lock();
            if (!state || !state->sheet) return;
            // Overlapping loads: the one that answers last decides.
            if (files)
                state->files = std::move(*files);
            else
                state->error = files.error().message;
            state->loading = false;
            state->sheet->rebuildFiles();
            state->sheet->refresh();
        });
}

// Each row keeps only its index into `files`, so the rows must be rebuilt whenever that vector
// changes, as load() does both when clearing it and when the answer arrives.
void WorkspaceFilesSheet::rebuildFiles() {
    removeChildren(m_fileRows);
    for (std::size_t index = 0; index < m_state->files.size(); ++index) {
        const auto& file = m_state->files[index];
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        content->set_margin(10);
        content->append(makeSymbol("cloud"));
        content->append(makeLabel(file.title, {}, false));
        content->append(makeSpacer());
        content->append(makeSymbol("arrow.up.right"));
        auto* row = Gtk::make_managed<Gtk::Button>();
        row->set_name("workspace-file:" + file.id.toString());
        row->set_has_frame(false);
        row->set_child(*content);
        row->signal_clicked().connect([this, index] { open(index); });
        m_fileRows.append(*row);
    }
}

// Works in two stages, fetching the document and then handing it to the application, with
// `loading` up through both. A failure in either stage shows its message and leaves the file list
// in place for another click.
void WorkspaceFilesSheet::open(std::size_t fileIndex) {
    const auto* selected = m_hub.selected();
    if (!selected || fileIndex >= m_state->files.size() || m_state->loading) return;
    // Copied because the callbacks run later, when the list or the selection may have changed.
    auto id = m_state->files[fileIndex].id;
    auto origin = selected->origin;
    m_state->loading = true;
    refresh();
    // Callers must have checked that `sheet` is set, as it is used here without a test.
    auto failed = [](State& state, const Error& error) {
        state.error = error.message;
        state.loading = false;
        state.sheet->refresh();
    };
    m_hub.document(
        origin, id, std::nullopt,
        [weak = std::weak_ptr<State>(m_state), id, origin, failed](Result<WorkspaceEnvelope> envelope) {
            auto state = weak.lock();
            if (!state || !state->sheet) return;
            if (!envelope) return failed(*state, envelope.error());
            auto& openDocument = state->sheet->m_actions.openDocument;
            if (!openDocument) {
                state->loading = false;
                return state->sheet->refresh();
            }
            // The application may answer much later, so this callback captures the weak pointer
            // again and repeats both checks.
            openDocument(*envelope, id, origin, [weak, failed](Result<void> opened) {
                auto state = weak.lock();
                if (!state || !state->sheet) return;
                if (!opened) return failed(*state, opened.error());
                state->loading = false;
                state->sheet->refresh();
                // May take the sheet down; nothing of it is touched after this.
                auto controller = state->sheet->m_controller;
                controller->setPanel(std::nullopt);
            });
        });
}

// Returns nothing about the outcome: progress and failure come back through the controller's
// published busy and error fields, which refresh() shows.
void WorkspaceFilesSheet::save() {
    const auto* selected = m_hub.selected();
    if (!selected || !canSaveToWorkspace(m_controller->busy(), m_state->title)) return;
    // The title goes as typed; the controller trims it for the file's name.
    m_controller->saveNew(m_state->title, *selected);
}

// The local copy keeps the controller alive should emptying the panel lead to the sheet's removal.
// The afterSave callback is dropped first, so it is no longer set when observers hear of the empty
// panel.
void WorkspaceFilesSheet::cancel() {
    auto controller = m_controller;
    controller->afterSave = nullptr;
    controller->setPanel(std::nullopt);
}

// Members are initialized in order of declaration, so m_controller takes its copy before m_sheet
// receives the moved pointer; swapping the two declarations would leave m_controller empty.
WorkspaceFilesSheetWindow::WorkspaceFilesSheetWindow(Gtk::Window& parent,
                                                     std::shared_ptr<WorkspaceDocumentController> controller,
                                                     WorkspaceFilesSheet::Actions actions)
    : m_controller(controller), m_sheet(std::move(controller), std::move(actions)) {
    setUp(parent);
}

WorkspaceFilesSheetWindow::WorkspaceFilesSheetWindow(Gtk::Window& parent,
                                                     std::shared_ptr<WorkspaceDocumentController> controller,
                                                     WorkspaceHub& hub, WorkspaceFilesSheet::Actions actions)
    : m_controller(controller), m_sheet(std::move(controller), hub, std::move(actions)) {
    setUp(parent);
}

void WorkspaceFilesSheetWindow::setUp(Gtk::Window& parent) {
    set_transient_for(parent);
    set_modal(true);
    set_resizable(false);
    set_destroy_with_parent(true);
    set_child(m_sheet);
    // Returning true stops GTK's default handling, which would destroy the window; an accepted
    // close only hides it and empties the panel, leaving removal to the owner. The handler is
    // connected ahead of the default one for this to work.
    signal_close_request().connect(
        [this] {
            // Dismissal waits for a running list, open or save.
            if (!m_sheet.canDismiss()) return true;
            auto controller = m_controller;
            set_visible(false);
            controller->setPanel(std::nullopt);
            return true;
        },
        false);
}

} // namespace morvex
