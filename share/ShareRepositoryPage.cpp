/*
 * Fills the share menu's repository page and fetches the Git location it shows. Loading clears the
 * old location, asks git on a separate thread and posts the answer to the main queue, where it is
 * stored and a rebuild is scheduled. The page shows a spinner while a read runs, an offer to save
 * when there is no location, and otherwise the path, the revision and the copy buttons.
 */
#include "cloud/controller/CloudDocumentController.h"
#include "document/CanvasModel.h"
#include "document/DocumentFileSync.h"
#include "document/DocumentPortability.h"
#include "platform/MainQueue.h"
#include "share/CanvasShareMenu.h"
#include "share/GitShareLocation.h"
#include "share/GitSharing.h"
#include "share/ShareViewStyle.h"
#include "workspace/controller/WorkspaceDocumentController.h"

#include <gtkmm/spinner.h>
#include <thread>

namespace morvex {

using namespace share_views;

namespace {

// The copy keys of the repository page's buttons.
constexpr const char* kRepositoryLinkCopyKey = "repo";
constexpr const char* kPathAndRevisionCopyKey = "path";
constexpr const char* kSharingInstructionsCopyKey = "instructions";

} // namespace

// A canvas without a file, or a file in no repository, leaves both the location and the loading
// flag unset, so the page offers to save. A read that finds no location ends there too.
void CanvasShareMenu::loadLocation() {
    // A newer read supersedes any that still runs: its answer is dropped.
    unsigned read = ++m_locationRead;
    m_location.reset();
    m_loading = false;
    const auto& file = m_store.model().fileURL();
    m_locationFile = file;
    if (!file) return;
    auto repository = DocumentPortability::enclosingRepository(*file);
    if (!repository) return;
    m_loading = true;
    // git runs on a thread of its own; the popover stays responsive and may
    // be gone by the time it answers.
    std::weak_ptr<bool> alive = m_alive;
    // The thread gets its own copies of both paths and a direct reference to the queue, so it
    // reads no member of the menu, which may be destroyed meanwhile.
    std::thread([this, alive, read, &queue = m_services.queue, file = *file, repository = *repository] {
        auto location = GitShareLocation::read(file, repository);
        queue.post([this, alive, read, location = std::move(location)] {
            // The alive test must come first, since m_locationRead exists only as long as the
            // menu. If read 4 still runs when a new load raises the counter to 5, its answer fails
            // the second test and changes nothing.
            if (alive.expired() || read != m_locationRead) return;
            m_location = location;
            m_loading = false;
            scheduleRebuild();
        });
    }).detach();
}

void CanvasShareMenu::buildRepositoryPage(Gtk::Box& page) {
    if (!m_location && m_loading) {
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->set_name("share-repository-loading");
        spinner->set_halign(Gtk::Align::START);
        spinner->start();
        page.append(*spinner);
        return;
    }
    if (!m_location) {
        page.append(makeLabel("Save this canvas in your repository.", {kCaption}));
        auto& save = makeActionButton("Save in repository\u2026", [this] {
            if (m_actions.saveLocally) m_actions.saveLocally(true);
        });
        bool workspaceBusy = m_services.workspace && m_services.workspace->busy();
        bool cloudBusy = m_services.cloud && m_services.cloud->busy();
        // A missing controller counts as idle.
        save.set_sensitive(!workspaceBusy && !cloudBusy && !m_sync.isPaused());
        page.append(save);
        return;
    }

    const auto& location = *m_location;
    auto& path = makeLabel(location.path, {});
    path.set_selectable(true);
    path.set_name("share-repository-path");
    page.append(path);

    auto* revision = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    revision->set_name("share-repository-revision");
    revision->append(makeSymbol(location.isDetached ? "number" : "arrow.triangle.branch"));
    auto& branch = makeLabel(location.branch, {kCaption});
    branch.set_selectable(true);
    revision->append(branch);
    page.append(*revision);

    if (location.remoteURL) {
        // The title is chosen while the page is built, so the "Copied" mark comes and goes only
        // with a rebuild. The handler keeps its own copy of the link because a later load clears
        // m_location.
        page.append(
            makeActionButton(m_copied.shows(kRepositoryLinkCopyKey) ? "Copied" : "Copy repository URL",
                             [this, link = *location.remoteURL] { copy(link, kRepositoryLinkCopyKey); }));
    }
    std::string copyPath = location.isDetached ? "Copy path & commit" : "Copy path & branch";
    page.append(
        makeActionButton(m_copied.shows(kPathAndRevisionCopyKey) ? "Copied" : copyPath,
                         [this, text = location.copyText()] { copy(text, kPathAndRevisionCopyKey); }));
    page.append(makeLabel("Commit and push before sharing.", {kCaption}));
    if (m_sync.isPaused()) {
        auto& warning = makeLabel(std::string(DocumentFileSync::title(m_sync.state())), {kWarning}, false);
        warning.set_name("share-repository-warning");
        page.append(warning);
    }
    page.append(makeActionButton(
        m_copied.shows(kSharingInstructionsCopyKey) ? "Instructions copied" : "Copy Git sharing instructions",
        [this] { copy(GitSharing::prompt(m_store.model(), false), kSharingInstructionsCopyKey); }));
}

} // namespace morvex
