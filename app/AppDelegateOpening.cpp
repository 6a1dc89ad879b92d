#include "app/Alerts.h"
#include "app/AppDelegate.h"
#include "app/AppLinks.h"
#include "app/DocumentWindow.h"
#include "app/FilePanels.h"
#include "app/MorvexDocumentContext.h"
#include "document/CanvasModel.h"
#include "document/DocumentPaths.h"
#include "document/RecentDocuments.h"
#include "platform/Logger.h"
#include "store/AppStore.h"

namespace morvex {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kLogCategory = "opening";
}

void AppDelegate::openDocument() {
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    showOpenPanel(documentWindow(), [lifetime](std::vector<fs::path> files) {
        auto alive = lifetime.lock();
        if (!alive) return;
        for (const auto& file : files)
            (*alive)->openDocumentInTab(file);
    });
}

void AppDelegate::openDocumentInTab(const fs::path& url) {
    auto wanted = standardizedPath(url);
    for (const auto& tab : m_contexts) {
        const auto& file = tab->model().fileURL();
        if (tab->isHome() || !file || standardizedPath(*file) != wanted) continue;
        if (m_placedTabs.contains(tab->tabID())) return activateTab(tab);
        break;
    }
    auto tab = makeContext();
    if (openDocument(url, tab) && tab->model().fileURL()) showWindow(tab, false);
}

bool AppDelegate::openDocument(const fs::path& url, const Context& tab) {
    auto opened = tab->open(url);
    if (opened) {
        syncWindowMetadata(tab);
        return true;
    }
    RecentDocuments::shared().remove(url);
    showErrorAlert(documentWindow(), opened.error());
    if (tab != m_primary) close(tab, false);
    return false;
}

void AppDelegate::open(const std::vector<std::string>& uris) {
    std::vector<AppLink::Request> requests;
    for (const auto& uri : uris)
        requests.push_back(AppLink::parse(uri));

    for (const auto& request : requests)
        if (std::holds_alternative<AppLink::CloudSignIn>(request)) {
            // FIXME: hand the reply to the cloud account once it exists.
            logInfo(kLogCategory, "A cloud sign-in reply arrived; cloud sign-in is not available yet.");
        }

    for (const auto& request : requests) {
        if (std::holds_alternative<AppLink::OpenWorkspaceDocument>(request)) {
            // FIXME: fetch the document from the workspace ("documents/<ID>",
            // with that origin's own session) and open it, once the workspace client exists.
            logInfo(kLogCategory, "A workspace document link arrived; workspaces are not available yet.");
        } else if (std::holds_alternative<AppLink::WorkspaceSettings>(request)) {
            // FIXME: fill the link into the workspace settings and show them, once they exist.
            logInfo(kLogCategory, "A workspace invitation link arrived; workspaces are not available yet.");
            if (auto* window = documentWindow()) window->present();
        }
    }

    std::vector<fs::path> files;
    for (const auto& request : requests)
        if (const auto* file = std::get_if<AppLink::DocumentFile>(&request)) files.push_back(file->path);
    if (files.empty()) return;
    m_openedDocumentFromSystem = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& model = m_primary->model();
        bool primaryIsBlank = isOpen(*m_primary) && !m_primary->isHome() && !model.fileURL() &&
                              !model.cloudReference() && model.items().empty() && !model.isDirty();
        if (i == 0 && primaryIsBlank) {
            openDocument(files[i], m_primary);
            continue;
        }
        openDocumentInTab(files[i]);
    }
}

void AppDelegate::save() {
    auto tab = m_activeContext;
    if (!tab || tab->isHome()) return;
    auto saved = tab->save();
    if (saved) return syncWindowMetadata(tab);
    showErrorAlert(tab->window(), saved.error());
}

void AppDelegate::saveDocumentAs() {
    auto tab = m_activeContext;
    if (!tab || tab->isHome()) return;
    // FIXME: the destination sheet (cloud, workspace or this computer) with
    // copy mode on, once the cloud subsystem exists; its local choice is this.
    saveLocally(tab->store());
}

void AppDelegate::saveLocally(const AppStore& store) {
    auto tab = contextOf(store);
    if (!tab) return;
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    std::weak_ptr<MorvexDocumentContext> weak = tab;
    tab->saveAs(true, false, [lifetime, weak](bool) {
        auto alive = lifetime.lock();
        auto saved = weak.lock();
        if (alive && saved && (*alive)->isOpen(*saved)) (*alive)->syncWindowMetadata(saved);
    });
}

} // namespace morvex
