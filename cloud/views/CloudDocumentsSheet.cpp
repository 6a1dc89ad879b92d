/*
 * Builds the widgets of the cloud sheet once, then redraws them from three sources: the controller
 * (panel, busy, error), the shared account (user, sign-in) and the sheet's own state (rows, teams,
 * local error). Button handlers don't change the widgets' visibility themselves. They call the
 * controller or the account, whose observers lead back to render(), or they start a request whose
 * completion stores its result and redraws. Clearing the controller's panel is how the sheet asks
 * to go. The presenter, which owns both the window and the sheet, sees that in follow() and
 * removes them from an idle callback.
 */
#include "cloud/views/CloudDocumentsSheet.h"

#include "cloud/account/MorvexCloud.h"
#include "cloud/views/CloudViewStyle.h"
#include "document/CanvasModel.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/image.h>

namespace morvex {

namespace {

using Panel = CloudDocumentController::Panel;

constexpr std::string_view kOpenTitle = "Morvex Cloud";
constexpr std::string_view kSaveTitle = "Save in Morvex Cloud";
constexpr std::string_view kSignInPrompt = "Sign in to save and open cloud files.";
constexpr std::string_view kSignInButton = "Sign in to Morvex";
constexpr std::string_view kReopenButton = "Open browser again";
constexpr std::string_view kCancelSignIn = "Cancel sign-in";
constexpr std::string_view kNoFiles = "No cloud files yet.";
constexpr std::string_view kStorybookNote = "Components use your local Storybook.";

// A flexible space that pushes what follows to the trailing edge.
Gtk::Widget& spacer(Gtk::Box& row) {
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    row.append(*space);
    return *space;
}

// The image is managed, so the container it is appended to owns it and callers must not delete it.
Gtk::Image& symbol(const char* name) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(name);
    return *image;
}

} // namespace

// What completions may still reach: they hold this weakly, so their writes
// into the sheet's state are dropped once the sheet has gone.
struct CloudDocumentsSheet::State {
    // Set to null by the destructor. A completion that has locked the state can keep it alive
    // after the sheet has gone, so a successful lock alone doesn't prove that the sheet exists.
    CloudDocumentsSheet* sheet;
    // Replaced as a whole by a successful load; a failed refresh leaves the earlier rows in place.
    std::vector<CloudDocumentSummary> rows;
    // Kept in the picker's order but shifted by one, because picker entry 0 is "Personal":
    // teams[0] is entry 1.
    std::vector<CloudTeam> teams;
    // The last failure of a load, a sign-in or a file fetch. Save failures come from the
    // controller instead.
    std::optional<std::string> localError;
};

// The widgets are built before the observers are connected, because each observer ends in
// render(), which touches nearly all of them. open() comes last, so the load it may start finds
// everything in place.
CloudDocumentsSheet::CloudDocumentsSheet(std::shared_ptr<CloudDocumentController> controller,
                                         MorvexCloud& cloud, CloudDocumentsSheetActions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 18), m_controller(std::move(controller)), m_cloud(cloud),
      m_actions(std::move(actions)), m_state(std::make_shared<State>(State{this, {}, {}, {}})) {
    installCloudViewStyle();
    build();
    m_controllerObserver = m_controller->observe([this](CloudDocumentController::Published published) {
        if (published == CloudDocumentController::Published::panel) {
            auto panel = m_controller->panel();
            // Loads only on a change to a panel that needs data, such as from `destination` to
            // `save`. A repeated notification for the panel already shown just redraws.
            if (panel != m_shownPanel && (panel == Panel::save || panel == Panel::open)) load();
            m_shownPanel = panel;
        }
        render();
    });
    m_userObserver = m_cloud.observeUser([this] { render(); });
    m_authenticatingObserver = m_cloud.observeAuthenticating([this] { render(); });
    open();
}

CloudDocumentsSheet::~CloudDocumentsSheet() {
    m_state->sheet = nullptr;
}

// Appends every section in its fixed vertical order, whatever the panel. render() later shows the
// ones that apply, so switching panels builds nothing and keeps what the user has typed.
void CloudDocumentsSheet::build() {
    add_css_class("morvex-cloud-sheet");
    set_size_request(kWidth, -1);
    set_valign(Gtk::Align::START);

    m_title.add_css_class("sheet-title");
    m_title.set_xalign(0);
    m_title.set_wrap(true);
    // The size request above is only a minimum, so a long text could widen the sheet. A natural
    // width of one character together with hexpand makes the label wrap within the width it is
    // given; the message label does the same.
    m_title.set_max_width_chars(1);
    m_title.set_hexpand(true);
    m_header.append(m_title);
    m_closeButton.set_icon_name("window-close-symbolic");
    m_closeButton.add_css_class("plain");
    m_closeButton.set_has_frame(false);
    m_closeButton.set_tooltip_text("Cancel");
    // The button has only an icon, so assistive technology needs a name from here. The -1 ends the
    // variable argument list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_closeButton.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Cancel", -1);
    m_closeButton.set_valign(Gtk::Align::START);
    m_closeButton.signal_clicked().connect([this] { close(); });
    m_header.append(m_closeButton);
    append(m_header);

    auto actionButton = [](Gtk::Button& button, std::string_view label) {
        button.set_label(std::string(label));
        button.add_css_class("action");
        button.set_hexpand(true);
    };

    actionButton(m_saveLocallyButton, "Save Locally…");
    m_saveLocallyButton.signal_clicked().connect([this] {
        // Copied first, so the call doesn't depend on the sheet's member once the panel's
        // observers have run.
        auto saveLocally = m_actions.saveLocally;
        m_controller->setPanel(std::nullopt);
        if (saveLocally) saveLocally();
    });
    actionButton(m_saveToWorkspaceButton, "Save to Workspace…");
    m_saveToWorkspaceButton.signal_clicked().connect([this] {
        // The callback starts in this same turn, ahead of the presenter's idle dismiss(), which
        // drops the pending after-save action. Deferring this call would let the action be lost
        // before the window can move it.
        auto saveToWorkspace = m_actions.saveToWorkspace;
        m_controller->setPanel(std::nullopt);
        if (saveToWorkspace) saveToWorkspace();
    });
    m_destination.append(m_saveLocallyButton);
    m_destination.append(m_saveToWorkspaceButton);
    append(m_destination);

    m_signInPrompt.set_text(std::string(kSignInPrompt));
    m_signInPrompt.add_css_class("secondary");
    m_signInPrompt.add_css_class("regular");
    m_signInPrompt.set_xalign(0);
    m_signIn.append(m_signInPrompt);
    actionButton(m_signInButton, kSignInButton);
    m_signInButton.signal_clicked().connect([this] { signIn(); });
    m_signIn.append(m_signInButton);
    m_cancelSignInButton.set_label(std::string(kCancelSignIn));
    m_cancelSignInButton.add_css_class("plain");
    m_cancelSignInButton.add_css_class("small");
    m_cancelSignInButton.set_has_frame(false);
    m_cancelSignInButton.set_halign(Gtk::Align::START);
    m_cancelSignInButton.signal_clicked().connect([this] { m_cloud.cancelSignIn(); });
    m_signIn.append(m_cancelSignInButton);
    m_serverExpander.set_label("Server");
    m_serverExpander.add_css_class("secondary");
    m_serverExpander.add_css_class("small");
    // The typed origin has no effect until signIn() passes it to setOrigin().
    m_serverField.set_placeholder_text(std::string(defaultCloudOrigin()));
    m_serverField.set_hexpand(true);
    m_serverExpander.set_child(m_serverField);
    m_signIn.append(m_serverExpander);
    append(m_signIn);

    m_accountLabel.add_css_class("secondary");
    m_accountLabel.add_css_class("regular");
    m_accountLabel.set_xalign(0);
    m_accountLabel.set_ellipsize(Pango::EllipsizeMode::END);
    m_account.append(m_accountLabel);
    spacer(m_account);
    m_signOutButton.set_label("Sign out");
    m_signOutButton.add_css_class("plain");
    m_signOutButton.add_css_class("regular");
    m_signOutButton.set_has_frame(false);
    m_signOutButton.signal_clicked().connect([this] { m_cloud.signOut(); });
    m_account.append(m_signOutButton);
    append(m_account);

    m_emptyList.set_text(std::string(kNoFiles));
    m_emptyList.add_css_class("secondary");
    m_emptyList.set_xalign(0);
    m_list.append(m_emptyList);
    m_listScroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // With the natural height propagated, a short list takes only the height of its rows; beyond
    // this limit it scrolls.
    m_listScroller.set_max_content_height(kListMaximumHeight);
    m_listScroller.set_propagate_natural_height(true);
    m_listEntries.set_halign(Gtk::Align::FILL);
    m_listScroller.set_child(m_listEntries);
    m_list.append(m_listScroller);
    m_refreshButton.set_label("Refresh");
    m_refreshButton.set_halign(Gtk::Align::START);
    m_refreshButton.signal_clicked().connect([this] { load(); });
    m_list.append(m_refreshButton);
    append(m_list);

    m_titleField.set_placeholder_text("File name");
    m_titleField.set_hexpand(true);
    // Redraws on each edit, because whether Save is enabled depends on the text.
    m_titleField.signal_changed().connect([this] { render(); });
    m_saveForm.append(m_titleField);
    m_ownerLabel.set_text("Save to");
    m_ownerRow.append(m_ownerLabel);
    // The model is kept as a member so that showTeams() can exchange its names while the picker
    // stays bound to it.
    m_ownerNames = Gtk::StringList::create({"Personal"});
    m_ownerPicker.set_model(m_ownerNames);
    m_ownerPicker.set_hexpand(true);
    m_ownerRow.append(m_ownerPicker);
    m_saveForm.append(m_ownerRow);
    actionButton(m_saveButton, "Save");
    m_saveButton.signal_clicked().connect([this] { save(); });
    m_saveForm.append(m_saveButton);
    m_storybookNote.set_text(std::string(kStorybookNote));
    m_storybookNote.add_css_class("secondary");
    m_storybookNote.add_css_class("small");
    m_storybookNote.set_xalign(0);
    m_saveForm.append(m_storybookNote);
    append(m_saveForm);

    m_progress.set_halign(Gtk::Align::START);
    append(m_progress);

    m_message.add_css_class("message");
    m_message.set_selectable(true);
    m_message.set_wrap(true);
    m_message.set_max_width_chars(1);
    m_message.set_hexpand(true);
    m_message.set_xalign(0);
    append(m_message);
}

// Fills the form once per sheet. render() never writes to these two fields, so later redraws can't
// overwrite the user's text. With copy mode on, a canvas titled "Plan" is offered as "Plan copy".
// The `destination` panel needs no cloud data, so its load waits until the panel changes.
void CloudDocumentsSheet::open() {
    m_shownPanel = m_controller->panel();
    auto title = m_controller->model().title();
    if (m_controller->saveCopy()) title += " copy";
    m_titleField.set_text(title);
    m_serverField.set_text(m_cloud.origin());
    render();
    if (m_shownPanel != Panel::destination) load();
}

// The controller's error comes first; a local one stays hidden for as long as the controller has
// its own.
std::optional<std::string> CloudDocumentsSheet::message() const {
    if (m_controller->error()) return m_controller->error();
    return m_state->localError;
}

bool CloudDocumentsSheet::canDismiss() const {
    return !m_controller->busy() && !m_cloud.isAuthenticating();
}

// Turns the picker's position into a team id, where no value means the personal account. With two
// teams, position 0 gives no value, 1 gives teams[0] and 2 gives teams[1]. An empty selection or a
// position past the teams also gives no value.
std::optional<Uuid> CloudDocumentsSheet::selectedTeam() const {
    auto index = m_ownerPicker.get_selected();
    if (index == 0 || index == GTK_INVALID_LIST_POSITION || index > m_state->teams.size())
        return std::nullopt;
    return m_state->teams[index - 1].id;
}

void CloudDocumentsSheet::showTeams() {
    auto chosen = selectedTeam();
    std::vector<Glib::ustring> names{"Personal"};
    guint selected = 0;
    for (std::size_t i = 0; i < m_state->teams.size(); ++i) {
        names.emplace_back(m_state->teams[i].name);
        if (chosen == m_state->teams[i].id) selected = static_cast<guint>(i + 1);
    }
    // One splice replaces all the names, with "Personal" first and teams[i] at entry i + 1, as
    // selectedTeam() expects. The selection is set afterwards because it is a position in the new
    // list.
    m_ownerNames->splice(0, m_ownerNames->get_n_items(), names);
    m_ownerPicker.set_selected(selected);
}

// Rebuilds the entries from the stored rows. The buttons are managed, so removing one from the box
// also lets it go.
void CloudDocumentsSheet::showRows() {
    while (auto* child = m_listEntries.get_first_child())
        m_listEntries.remove(*child);
    for (const auto& row : m_state->rows) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("plain");
        button->add_css_class("file-entry");
        button->set_has_frame(false);
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        content->append(symbol("text-x-generic-symbolic"));
        auto* label = Gtk::make_managed<Gtk::Label>(row.title);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_xalign(0);
        content->append(*label);
        spacer(*content);
        content->append(symbol("go-next-symbolic"));
        button->set_child(*content);
        // The id is captured by value, since the stored rows are replaced by the next load.
        button->signal_clicked().connect([this, id = row.id] { fetch(id); });
        m_listEntries.append(*button);
    }
}

// Derives visibility, sensitivity and the changing texts afresh on every call, without relying on
// what was drawn before. That is why any observer or completion may call it, in any order.
void CloudDocumentsSheet::render() {
    auto panel = m_controller->panel();
    bool busy = m_controller->busy();
    bool signedIn = m_cloud.user().has_value();
    bool waiting = !signedIn && m_cloud.isAuthenticating();
    bool destination = panel == Panel::destination;

    // The panel is already empty between a closing choice and the idle dismissal. The sheet is
    // then drawn as the save panel, and the test for the save form below agrees with that.
    switch (panel.value_or(Panel::save)) {
    case Panel::destination:
        m_title.set_text(std::string(kDestinationTitle));
        break;
    case Panel::open:
        m_title.set_text(std::string(kOpenTitle));
        break;
    case Panel::save:
        m_title.set_text(std::string(kSaveTitle));
        break;
    }
    // Stays usable during a sign-in, because close() cancels it; only a running save blocks it.
    m_closeButton.set_sensitive(!busy);

    m_destination.set_visible(destination);
    m_signIn.set_visible(!destination && !signedIn);
    m_signInButton.set_label(std::string(waiting ? kReopenButton : kSignInButton));
    m_cancelSignInButton.set_visible(waiting);

    m_account.set_visible(!destination && signedIn);
    if (signedIn) {
        const auto& email = m_cloud.user()->email;
        m_accountLabel.set_text(email && !email->empty() ? *email : std::string("Signed in"));
    }

    bool listing = !destination && signedIn && panel == Panel::open;
    m_list.set_visible(listing);
    // While a load runs, empty rows only mean that the answer hasn't come, so the note stays away.
    m_emptyList.set_visible(m_state->rows.empty() && !m_loading);
    for (auto* entry = m_listEntries.get_first_child(); entry; entry = entry->get_next_sibling())
        entry->set_sensitive(!m_loading);
    m_refreshButton.set_sensitive(!m_loading);

    m_saveForm.set_visible(!destination && signedIn && panel != Panel::open);
    const auto& model = m_controller->model();
    // A canvas already linked to the cloud keeps its owner unless a copy is made. load() fetches
    // teams under the same condition, so the two tests must change together.
    m_ownerRow.set_visible(!model.cloudReference() || m_controller->saveCopy());
    m_saveButton.set_label(busy ? "Saving…" : "Save");
    // A title that trims to nothing can't be saved.
    m_saveButton.set_sensitive(
        !busy && !CloudDocumentController::trimmedTitle(std::string(m_titleField.get_text())).empty());

    m_progress.set_visible(!destination && m_loading);
    m_progress.set_spinning(!destination && m_loading);
    // The `destination` panel shows neither errors nor progress, even if some are left from
    // before.
    auto shownMessage = destination ? std::nullopt : message();
    m_message.set_visible(shownMessage.has_value());
    if (shownMessage) m_message.set_text(*shownMessage);
}

// Marks the one request the sheet allows at a time. Each path that ends a load or fetch for a
// living sheet must call this with false, or load() and fetch() would go on returning at once.
// Store an error before calling it, since it redraws.
void CloudDocumentsSheet::setLoading(bool loading) {
    m_loading = loading;
    render();
}

// Works in two steps: it prepares the account, then asks for the documents (open panel) or the
// teams (save panel with an owner to choose). Any other case ends after the first step. A call
// made while a load or fetch runs is ignored.
void CloudDocumentsSheet::load() {
    if (m_loading) return;
    m_state->localError.reset();
    setLoading(true);
    m_cloud.prepare([weak = std::weak_ptr<State>(m_state)](Result<void> prepared) {
        auto state = weak.lock();
        if (!state || !state->sheet) return;
        auto& sheet = *state->sheet;
        if (!prepared) {
            state->localError = prepared.error().message;
            return sheet.setLoading(false);
        }
        // Having no user isn't an error here: the redraw shows the sign-in section instead.
        if (!sheet.m_cloud.user()) return sheet.setLoading(false);
        // Read now rather than when the load began, because the panel may have changed during the
        // preparation.
        auto panel = sheet.m_controller->panel();
        if (panel == Panel::open) {
            // Captures the weak pointer again, not the locked state, so a request under way
            // doesn't keep the state alive.
            sheet.m_cloud.documents([weak](Result<std::vector<CloudDocumentSummary>> rows) {
                auto state = weak.lock();
                if (!state || !state->sheet) return;
                if (rows) {
                    state->rows = std::move(*rows);
                    state->sheet->showRows();
                } else {
                    state->localError = rows.error().message;
                }
                state->sheet->setLoading(false);
            });
        } else if (panel == Panel::save &&
                   (!sheet.m_controller->model().cloudReference() || sheet.m_controller->saveCopy())) {
            sheet.m_cloud.teams([weak](Result<std::vector<CloudTeam>> teams) {
                auto state = weak.lock();
                if (!state || !state->sheet) return;
                if (teams) {
                    state->teams = std::move(*teams);
                    state->sheet->showTeams();
                } else {
                    state->localError = teams.error().message;
                }
                state->sheet->setLoading(false);
            });
        } else {
            sheet.setLoading(false);
        }
    });
}

// Serves both labels of the same button: while a sign-in waits it reopens the browser, otherwise
// it starts a new one. The origin is applied first, and if it is refused no sign-in starts.
void CloudDocumentsSheet::signIn() {
    if (m_cloud.isAuthenticating()) return m_cloud.reopenSignIn();
    auto applied = m_cloud.setOrigin(std::string(m_serverField.get_text()));
    if (!applied) {
        m_state->localError = applied.error().message;
        return render();
    }
    m_cloud.signIn([weak = std::weak_ptr<State>(m_state)](Result<void> signedIn) {
        auto state = weak.lock();
        if (!state || !state->sheet) return;
        if (signedIn) return state->sheet->load();
        // The user chose to cancel, so no message is shown.
        if (isCancellation(signedIn.error())) return;
        state->localError = signedIn.error().message;
        state->sheet->render();
    });
}

void CloudDocumentsSheet::fetch(const Uuid& id) {
    if (m_loading) return;
    setLoading(true);
    // Opening the file and closing the sheet are the window's and the
    // controller's, so they happen even if the sheet went meanwhile.
    m_cloud.document(id, [weak = std::weak_ptr<State>(m_state), controller = m_controller,
                          openDocument = m_actions.openDocument](Result<CloudDocumentRow> row) {
        if (row) {
            if (openDocument) openDocument(*row);
            controller->setPanel(std::nullopt);
        }
        // Locked only after the callbacks above, so a sheet that they caused to be destroyed is
        // noticed. After a failed fetch the panel stays, with the error shown and the entries
        // usable again.
        auto state = weak.lock();
        if (!state || !state->sheet) return;
        if (!row) state->localError = row.error().message;
        state->sheet->setLoading(false);
    });
}

// Nothing is awaited here: progress and failure return through the controller's observer, which
// redraws the button label and the message.
void CloudDocumentsSheet::save() {
    m_controller->save(std::string(m_titleField.get_text()), selectedTeam(), false);
}

// The after-save action is dropped before the panel is cleared, so observers of the panel no
// longer find it pending.
void CloudDocumentsSheet::close() {
    if (m_cloud.isAuthenticating()) m_cloud.cancelSignIn();
    m_controller->setAfterSave(nullptr);
    m_controller->setPanel(std::nullopt);
}

// ---- Presentation

CloudDocumentsSheetPresenter::CloudDocumentsSheetPresenter(
    Gtk::Window& parent, std::shared_ptr<CloudDocumentController> controller, MorvexCloud& cloud,
    CloudDocumentsSheetActions actions)
    : m_parent(parent), m_controller(std::move(controller)), m_cloud(cloud), m_actions(std::move(actions)) {
    m_observer = m_controller->observe([this](CloudDocumentController::Published published) {
        if (published == CloudDocumentController::Published::panel) follow();
    });
    // The panel may have been set before the observer was connected, and no notification would
    // follow for it.
    follow();
}

// The idle callback captures this presenter, so it must be disconnected first. The sheet is taken
// out of the window because m_sheet owns it. Unlike dismiss(), this leaves the controller's state
// alone.
CloudDocumentsSheetPresenter::~CloudDocumentsSheetPresenter() {
    m_pendingDismissal.disconnect();
    if (m_window) {
        m_window->unset_child();
        m_window->set_visible(false);
    }
}

void CloudDocumentsSheetPresenter::follow() {
    if (m_controller->panel()) {
        // A panel set again before the idle turn cancels the dismissal, so the same sheet stays
        // with its form state.
        m_pendingDismissal.disconnect();
        if (!m_window) present();
    } else if (m_window && !m_pendingDismissal.connected()) {
        // The sheet goes on the next turn: the panel is usually cleared from
        // one of the sheet's own button handlers, still running.
        m_pendingDismissal = Glib::signal_idle().connect([this] {
            dismiss();
            // Runs once: returning false removes the idle handler.
            return false;
        });
    }
}

// Makes a new sheet each time, so no form state carries over from an earlier presentation.
void CloudDocumentsSheetPresenter::present() {
    m_sheet = std::make_unique<CloudDocumentsSheet>(m_controller, m_cloud, m_actions);
    m_window = std::make_unique<Gtk::Window>();
    m_window->set_transient_for(m_parent);
    m_window->set_modal(true);
    m_window->set_resizable(false);
    m_window->set_decorated(false);
    m_window->set_title("Morvex Cloud");
    m_window->set_child(*m_sheet);
    // The platform's own dismissal: the window manager's close and Escape.
    auto dismissByPlatform = [this] {
        if (m_sheet && m_sheet->canDismiss()) m_controller->setPanel(std::nullopt);
    };
    m_window->signal_close_request().connect(
        [dismissByPlatform] {
            dismissByPlatform();
            // Returning true stops GTK from closing the window itself. It goes only by way of the
            // cleared panel and dismiss(), and stays if canDismiss() refuses.
            return true;
        },
        false);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [dismissByPlatform](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape) return false;
            dismissByPlatform();
            return true;
        },
        false);
    m_window->add_controller(keys);
    m_window->present();
}

// The sheet is detached before the window is destroyed, since each has its own owner here. Both
// pointers are empty before the controller is called, so a notification that reaches follow()
// meanwhile finds no window to dismiss. Copy mode is switched off before the automatic save is
// scheduled.
void CloudDocumentsSheetPresenter::dismiss() {
    if (!m_window || m_controller->panel()) return;
    m_window->unset_child();
    m_window->set_visible(false);
    m_window.reset();
    m_sheet.reset();
    m_controller->setSaveCopy(false);
    m_controller->setAfterSave(nullptr);
    m_controller->scheduleAutosave();
}

} // namespace morvex
