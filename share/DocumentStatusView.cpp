/*
 * Shows a banner built from the file sync's state and the model, and a modal recovery sheet when
 * local edits clash with the disk. Sync notifications reach syncChanged, which stores the new
 * state, opens or closes the sheet and ends in refresh; refresh queues one idle rebuild of the
 * banner and of a sheet that exists. m_recoveryPresented says whether a sheet is wanted, while
 * m_sheet is the window itself, so the two differ before the view is mapped and while a hidden
 * sheet waits to be destroyed. Work that would destroy a clicked button is left to a later turn of
 * the main loop.
 */
#include "share/DocumentStatusView.h"

#include "platform/ViewUpdatePriority.h"
#include "share/GitSharing.h"
#include "share/ShareRules.h"
#include "share/ShareViewStyle.h"

#include <gdkmm/clipboard.h>
#include <gio/gio.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace morvex {

using namespace share_views;

namespace {

constexpr int kSheetWidth = 480;

// GIO hands over both the file object and the text, so both are released here once the text is
// copied. A null result becomes an empty string.
std::string fileURI(const std::filesystem::path& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    char* text = g_file_get_uri(file);
    std::string uri = text ? text : "";
    g_free(text);
    g_object_unref(file);
    return uri;
}

// What one reveal needs across its two asynchronous steps.
struct Reveal {
    std::string itemURI;
    std::string folderURI;
};

// The last resort of a reveal: nothing follows it, so the Reveal is freed on return and a failed
// launch goes unreported.
void openFolder(std::unique_ptr<Reveal> reveal) {
    g_app_info_launch_default_for_uri(reveal->folderURI.c_str(), nullptr, nullptr);
}

// Takes the Reveal back into a unique_ptr first, so each way out frees it. A null reply means the
// call failed, for example because no file manager answers to the name or the 5000 ms ran out, and
// the folder is opened instead.
void revealAnswered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) return g_variant_unref(reply);
    g_error_free(error);
    openFolder(std::move(reveal));
}

// Without a session bus there is nobody to ask for a selection, so this goes straight to the
// folder.
void busReady(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
        g_error_free(error);
        return openFolder(std::move(reveal));
    }
    // The ^as format reads strings up to the null at the end and copies them, so this array need
    // not outlive the call below.
    const char* items[] = {reveal->itemURI.c_str(), nullptr};
    GVariant* arguments = g_variant_new("(^ass)", items, "");
    // The call consumes the floating arguments, and release() hands the Reveal to revealAnswered,
    // which must free it. The pending call keeps its own reference to the connection, so ours can
    // go right after.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", arguments, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, revealAnswered, reveal.release());
    g_object_unref(bus);
}

// Shows the file selected in the desktop's file manager; without one, opens
// its folder as the desktop chooses.
void revealInFileManager(const std::filesystem::path& file) {
    // Both addresses are made now, because the fallback to the folder may be needed after either
    // asynchronous step.
    auto reveal = std::make_unique<Reveal>(Reveal{fileURI(file), fileURI(file.parent_path())});
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, busReady, reveal.release());
}

} // namespace

DocumentStatusView::DocumentStatusView(AppStore& store, DocumentFileSync& sync, ShareSaveAs saveAs)
    : StatusNotice("", "exclamationmark.triangle"), m_store(store), m_sync(sync), m_saveAs(std::move(saveAs)),
      m_state(sync.state()) {
    installStyle();
    set_name("document-status");
    // Only the flag is set here: the view is not in a window yet, and the map handler below
    // presents the sheet once it is.
    m_recoveryPresented = opensRecoverySheetAtFirst(m_state, m_store.model().isDirty());
    m_syncSubscription = m_sync.observe([this] { syncChanged(); });
    m_storeSubscription = m_store.observe([this](AppStore::Published field) {
        if (field == AppStore::Published::revision) refresh();
    });
    // The sheet needs the window the banner is shown in.
    m_mapped = signal_map().connect([this] {
        if (m_recoveryPresented && !m_sheet) presentSheet();
    });
    rebuild();
}

DocumentStatusView::~DocumentStatusView() {
    // The queued rebuild captures a bare `this`, so it has to be cut off before the members go.
    // The one-shot idle callbacks check m_alive instead.
    m_pendingRebuild.disconnect();
    m_mapped.disconnect();
    if (m_sheet) m_sheet->hide();
}

void DocumentStatusView::refresh() {
    // This cannot loop: syncChanged stores the new state before it calls refresh again, and the
    // second pass finds the two equal.
    if (m_sync.state() != m_state) return syncChanged();
    // Several changes before the next idle turn share one rebuild, which reads the values current
    // at that time.
    if (m_pendingRebuild.connected()) return;
    m_pendingRebuild = Glib::signal_idle().connect(
        [this] {
            rebuild();
            if (m_sheet) rebuildSheet();
            return false;
        },
        kViewUpdatePriority);
}

void DocumentStatusView::syncChanged() {
    auto state = m_sync.state();
    if (state != m_state) {
        m_state = state;
        // A new state means a new situation, so an earlier copy of the prompt no longer counts.
        m_copied = false;
        switch (recoverySheetChange(state, m_store.model().isDirty())) {
        case RecoverySheetChange::close:
            setRecoveryPresented(false);
            break;
        case RecoverySheetChange::open:
            setRecoveryPresented(true);
            break;
        case RecoverySheetChange::keep:
            break;
        }
    }
    refresh();
}

void DocumentStatusView::rebuild() {
    // Disconnecting first, even when this runs from that very callback, lets a refresh asked for
    // during the rebuild queue a new one.
    m_pendingRebuild.disconnect();
    removeChildren(actions());
    auto banner = statusBanner(m_state, m_store.model().isDirty());
    // The first reason found wins: sync state, then a failed save, then a lost journal. When a
    // banner exists already the lookup is skipped, so a sync conflict together with a failed save
    // shows only the conflict.
    if (auto failure = banner ? std::nullopt : m_store.model().saveFailure())
        banner = saveFailureBanner(failure->error.message, failure->survives);
    if (auto loss = banner ? std::nullopt : m_store.model().durabilityLoss())
        banner = journalFailureBanner(loss->error.message, loss->survives);
    set_visible(banner.has_value());
    if (!banner) return;
    setSymbol(std::string(banner->symbol));
    setTitle(std::string(banner->title));
    for (auto action : banner->actions) {
        auto* button = Gtk::make_managed<Gtk::Button>(std::string(statusBannerActionTitle(action, m_copied)));
        button->signal_clicked().connect([this, action] { perform(static_cast<int>(action)); });
        actions().append(*button);
    }
}

// Runs inside the click of a banner button. The cases that change the banner use refresh, not
// rebuild, because rebuild removes the button that is still being clicked.
void DocumentStatusView::perform(int action) {
    switch (static_cast<StatusBannerAction>(action)) {
    case StatusBannerAction::copyMergePrompt:
        get_clipboard()->set_text(GitSharing::prompt(m_store.model(), true));
        m_copied = true;
        refresh();
        break;
    case StatusBannerAction::saveCopy:
        // Asks for a copy that is not placed in the repository; the outcome makes no difference to
        // the banner.
        if (m_saveAs) m_saveAs(true, false, [](bool) {});
        break;
    case StatusBannerAction::review:
        // Reloading replaces local edits, so with unsaved ones the sheet asks first; without them
        // there is nothing to lose and the file loads directly.
        if (m_store.model().isDirty())
            setRecoveryPresented(true);
        else
            m_sync.reload();
        break;
    case StatusBannerAction::tryAgain:
        m_sync.reload();
        break;
    case StatusBannerAction::saveAgain:
        // A failure is kept and shown again; a success clears the banner.
        m_store.model().flushAutosave();
        refresh();
        break;
    }
}

// While the view is unmapped a request to present is only remembered, and the map handler acts on
// it later. A request to dismiss takes effect either way.
void DocumentStatusView::setRecoveryPresented(bool presented) {
    m_recoveryPresented = presented;
    if (presented && get_mapped())
        presentSheet();
    else if (!presented)
        dismissSheet();
}

void DocumentStatusView::presentSheet() {
    // The window is built once and reused, including one that dismissSheet has hidden but not yet
    // destroyed; its idle callback sees the flag set again and leaves it alone.
    if (!m_sheet) {
        m_sheet = std::make_unique<Gtk::Window>();
        m_sheet->set_modal(true);
        m_sheet->set_resizable(false);
        m_sheet->set_title("File changed on disk");
        m_sheet->set_default_size(kSheetWidth, -1);
        m_sheet->add_css_class(kPanel);
        m_sheet->add_css_class("share-sheet");
        m_sheet->signal_close_request().connect(
            [this] {
                // The flag drops at once so that recoveryPresented() is right straight away, while
                // the window is removed on a later turn, outside its own close signal. If the
                // sheet is wanted again by then, the callback does nothing. Returning false lets
                // the normal closing go on.
                m_recoveryPresented = false;
                Glib::signal_idle().connect_once([this, alive = std::weak_ptr<bool>(m_alive)] {
                    if (!alive.expired() && !m_recoveryPresented) dismissSheet();
                });
                return false;
            },
            false);
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
        // Padded by its style, so the panel colour reaches the sheet's edges.
        content->add_css_class("share-sheet");
        content->set_size_request(kSheetWidth, -1);
        m_sheetContent = content;
        m_sheet->set_child(*content);
    }
    // Set on each presentation, since the view may have moved to another window since the last
    // one.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) m_sheet->set_transient_for(*window);
    rebuildSheet();
    m_sheet->present();
}

void DocumentStatusView::rebuildSheet() {
    if (!m_sheetContent) return;
    auto& content = *m_sheetContent;
    removeChildren(content);
    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    heading->append(makeSymbol("doc.badge.clock"));
    heading->append(makeLabel("File changed on disk", {"share-sheet-title"}, false));
    content.append(*heading);
    content.append(makeLabel(std::string(recoveryMessage(m_sync.recoveryError())), {kCaption}));

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_valign(Gtk::Align::CENTER);
    if (m_sync.recoveryURL()) {
        auto* show = Gtk::make_managed<Gtk::Button>("Show backup");
        show->signal_clicked().connect([this] { showBackup(); });
        row->append(*show);
    }
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    row->append(*spacer);
    auto* cancel = Gtk::make_managed<Gtk::Button>("Cancel");
    cancel->signal_clicked().connect([this] { setRecoveryPresented(false); });
    row->append(*cancel);
    auto* saveCopy = Gtk::make_managed<Gtk::Button>("Save a copy\u2026");
    saveCopy->signal_clicked().connect([this] {
        if (!m_saveAs) return;
        // The save panel can outlast this view, so the weak pointer is tested before `this` is
        // touched. A cancelled or failed save leaves the sheet open for another choice.
        m_saveAs(true, false, [this, alive = std::weak_ptr<bool>(m_alive)](bool saved) {
            if (!alive.expired() && saved) setRecoveryPresented(false);
        });
    });
    row->append(*saveCopy);
    auto* load = Gtk::make_managed<Gtk::Button>("Load file");
    load->add_css_class("suggested-action");
    // The file loads on a worker; the sheet closes when the state changes.
    load->set_sensitive(!m_sync.recoveryError() && !m_sync.isReloading());
    load->signal_clicked().connect([this] { m_sync.reload(); });
    row->append(*load);
    content.append(*row);
    // The previous default button went away with the old children, so the new one has to be named
    // after each rebuild.
    m_sheet->set_default_widget(*load);
}

void DocumentStatusView::dismissSheet() {
    if (!m_sheet) return;
    // Closing may come from a click inside the sheet: it goes on a later turn.
    m_sheet->hide();
    Glib::signal_idle().connect_once([this, alive = std::weak_ptr<bool>(m_alive)] {
        // The weak pointer comes first because the flag is read through `this`. A sheet asked for
        // again since the hiding must be kept.
        if (alive.expired() || m_recoveryPresented) return;
        // This pointer refers to a child of the window, so it is cleared before the window is
        // destroyed. Two queued dismissals do no harm, as the second finds nothing left.
        m_sheetContent = nullptr;
        m_sheet.reset();
    });
}

void DocumentStatusView::showBackup() {
    if (const auto& backup = m_sync.recoveryURL()) revealInFileManager(*backup);
}

} // namespace morvex
