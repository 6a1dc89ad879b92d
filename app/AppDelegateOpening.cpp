/*
 * Brings documents into tabs and starts saves, for files, links handed over by the system,
 * workspace documents and cloud documents. A request first looks for a tab that already holds the
 * document and activates it; otherwise a tab is made, filled and passed to showWindow, which puts
 * it in a window. Callbacks keep weak references and lock them when the answer comes, so an answer
 * that arrives after the delegate or the tab is gone is dropped. Workspace and cloud documents get
 * an id that no other open tab uses, while their reference keeps the id they have on the server.
 */
#include "app/Alerts.h"
#include "app/AppDelegate.h"
#include "app/AppLinks.h"
#include "app/DocumentWindow.h"
#include "app/FilePanels.h"
#include "app/MorvexDocumentContext.h"
#include "canvas/CanvasView.h"
#include "cloud/account/CloudDocuments.h"
#include "cloud/account/MorvexCloud.h"
#include "cloud/controller/CloudDocumentController.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/DocumentPortability.h"
#include "document/RecentDocuments.h"
#include "platform/Logger.h"
#include "store/AppStore.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/client/WorkspaceRecords.h"
#include "workspace/controller/WorkspaceDocumentController.h"
#include "workspace/replica/WorkspaceCRDT.h"

namespace morvex {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOpeningLog = "opening";

// Does nothing for a store without a design system root. A failed write is logged and does not
// affect the open document.
void rematerializeDesignPages(MorvexDocumentContext& tab) {
    if (!tab.store().designSystemRoot()) return;
    tab.model().rematerializeDesignPages([](Result<void> written) {
        if (!written) logInfo(kOpeningLog, "Design pages were not written again: " + written.error().message);
    });
}

} // namespace

// Attaches the reference together with an encoding of the model's present content as its saved
// state. With clean false, or when the encoding fails, savedData stays empty. The content must
// therefore be in the model before this is called.
void AppDelegate::linkCloudDocument(CanvasModel& model, CloudReference reference, bool clean) {
    // The model counts as saved only when what it holds now is what was saved.
    std::optional<std::string> savedData;
    if (clean) {
        if (auto current = encodeMorvexDocument(model.sessionDocument(), DocumentLayout::compact))
            savedData = std::move(*current);
    }
    model.completeCloudSave(std::move(reference), savedData, model.title(), model.documentID());
}

// Returns the document unchanged unless another open tab has its id, in which case it gets a
// random one. The tab it is meant for is skipped, so what that tab holds now does not count as a
// clash.
MorvexDocument AppDelegate::withUniqueIdentity(MorvexDocument document, const Context& tab) const {
    for (const auto& other : m_contexts)
        if (other != tab && other->model().documentID() == document.id) {
            document.id = Uuid::random();
            break;
        }
    return document;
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
    for (const auto& tab : m_contexts) {
        if (tab->isHome() || !tab->holdsFile(url)) continue;
        if (m_placedTabs.contains(tab->tabID())) return activateTab(tab);
        break;
    }
    // The tab shows how the reading goes from the start; one whose file cannot be read goes again.
    auto tab = makeContext();
    openDocument(url, tab);
    // If the failure callback runs before open returns, close has already taken the tab out of the
    // list, and showing it would place a closed tab.
    if (isOpen(*tab)) showWindow(tab, false);
}

void AppDelegate::openDocument(const fs::path& url, const Context& tab) {
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    std::weak_ptr<MorvexDocumentContext> weak = tab;
    tab->open(url, [lifetime, weak, url](Result<void> opened) {
        auto alive = lifetime.lock();
        auto tab = weak.lock();
        if (!alive || !tab) return;
        auto& self = **alive;
        if (opened) return self.syncWindowMetadata(tab);
        // Closing the tab stopped it: nothing went wrong.
        if (opened.error().code == MorvexDocumentContext::kOpeningCancelled) return;
        RecentDocuments::shared().remove(url);
        showErrorAlert(self.documentWindow(), opened.error());
        // The primary tab was not made for this file, so it stays open; a tab made by
        // openDocumentInTab is closed again.
        if (tab != self.m_primary) self.close(tab, false);
    });
    // The reading may still be going on: this sync shows the opening state where the tab has a
    // window, and the callback syncs again with the result.
    syncWindowMetadata(tab);
}

// Parses all requests first and then handles them by kind, not in the order given. For a file, a
// workspace link and a sign-in in that order, the sign-in is received first, then the link is
// opened, then the file.
void AppDelegate::open(const std::vector<std::string>& uris) {
    std::vector<AppLink::Request> requests;
    for (const auto& uri : uris)
        requests.push_back(AppLink::parse(uri));

    for (const auto& request : requests)
        if (const auto* signIn = std::get_if<AppLink::CloudSignIn>(&request))
            MorvexCloud::shared().receive(signIn->uri);

    for (const auto& request : requests) {
        if (const auto* link = std::get_if<AppLink::OpenWorkspaceDocument>(&request))
            openWorkspaceLink(link->origin, link->documentID);
        else if (const auto* settings = std::get_if<AppLink::WorkspaceSettings>(&request))
            WorkspaceHub::shared().receive(settings->uri);
    }

    std::vector<fs::path> files;
    for (const auto& request : requests) {
        if (const auto* file = std::get_if<AppLink::DocumentFile>(&request)) files.push_back(file->path);
        if (const auto* refused = std::get_if<AppLink::RefusedFile>(&request))
            showErrorAlert(documentWindow(), refused->error);
    }
    if (files.empty()) return;
    // Launch reads this flag later: without a stored session it then skips the most recent
    // document, and with one it leaves out blank canvases and keeps the current tab active.
    m_openedDocumentFromSystem = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& model = m_primary->model();
        // The primary tab takes the first file when it has no file, cloud reference, selected
        // items or unsaved change and is not reading another file. With two files and such a
        // primary tab, the first goes into it and the second into a tab of its own.
        bool primaryIsBlank = isOpen(*m_primary) && !m_primary->isHome() && !m_primary->isOpening() &&
                              !model.fileURL() && !model.cloudReference() && model.selectedItems().empty() &&
                              !model.isDirty();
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
    auto& cloud = *tab->cloudDocuments();
    if (cloud.busy()) return;
    // An action left by an earlier request must not run after this save. The copy flag set next is
    // what saveLocally passes on to saveAs.
    cloud.setAfterSave({});
    cloud.setSaveCopy(true);
    cloud.setPanel(CloudDocumentController::Panel::destination);
}

void AppDelegate::openWorkspaceLink(const std::string& origin, const Uuid& id) {
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    WorkspaceHub::shared().document(
        origin, id, std::nullopt, [lifetime, origin, id](Result<WorkspaceEnvelope> fetched) {
            auto alive = lifetime.lock();
            if (!alive) return;
            auto& self = **alive;
            if (!fetched) return showErrorAlert(self.documentWindow(), fetched.error());
            self.openWorkspaceDocument(*fetched, id, origin, [lifetime](Result<void> opened) {
                auto alive = lifetime.lock();
                if (alive && !opened) showErrorAlert((*alive)->documentWindow(), opened.error());
            });
        });
}

// The result goes to done, either before this returns, when a tab has the document or its state
// cannot be merged, or once the images are in. If the delegate is gone by then, done is not
// called. Tabs are matched by id and origin together, so the same id from two servers means two
// documents.
void AppDelegate::openWorkspaceDocument(const WorkspaceEnvelope& envelope, const Uuid& id,
                                        const std::string& origin, std::function<void(Result<void>)> done) {
    for (const auto& tab : m_contexts) {
        const auto& reference = tab->model().workspaceReference();
        if (reference && reference->id == id && reference->origin == origin) {
            activateTab(tab);
            return done({});
        }
    }
    // The envelope carries a replica state, and merging it yields the document to show. A failure
    // in either step ends here, before any download.
    auto crdt = WorkspaceCRDT::create(envelope.state);
    if (!crdt) return done(std::unexpected(crdt.error()));
    auto merged = (*crdt)->merge(envelope.state);
    if (!merged) return done(std::unexpected(merged.error()));
    WorkspaceReference reference{
        .id = id, .origin = origin, .revision = envelope.revision, .state = envelope.state};
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    auto document = std::move(merged->document);
    // The images arrive before any tab exists, so a failed download leaves no trace.
    WorkspaceHub::shared().hydrateAssets(
        document, origin,
        [lifetime, document, reference = std::move(reference),
         done = std::move(done)](Result<void> hydrated) {
            auto alive = lifetime.lock();
            if (!alive) return;
            if (!hydrated) return done(std::unexpected(hydrated.error()));
            auto& self = **alive;
            // The tab has to exist before withUniqueIdentity, which leaves it out of the
            // comparison. A new document id does not disturb the search above, which goes by the
            // reference.
            auto tab = self.makeContext();
            auto local =
                DocumentPortability::local(document, CloudDocumentController::settingsURL(reference.id));
            tab->model().applyWorkspaceDocument(self.withUniqueIdentity(std::move(local), tab), reference,
                                                false);
            // Comes after applyWorkspaceDocument, so that the controller finds the reference in
            // the model.
            tab->workspaceDocuments()->changed();
            tab->canvasView().fitAll();
            rematerializeDesignPages(*tab);
            tab->store().ensureStorybookReady();
            self.showWindow(tab, false);
            done({});
        });
}

// Does nothing when signed out. An open tab is reused only if it is unedited and at the row's
// revision: with a tab at revision 6 and a row at revision 7, a second tab opens and the first
// keeps its content.
void AppDelegate::openCloudDocument(const CloudDocumentRow& row) {
    auto& cloud = MorvexCloud::shared();
    if (!cloud.user()) return;
    for (const auto& tab : m_contexts) {
        const auto& model = tab->model();
        const auto& reference = model.cloudReference();
        if (reference && reference->id == row.id && reference->origin == cloud.origin() &&
            reference->revision == row.revision && !model.isDirty())
            return activateTab(tab);
    }
    auto tab = makeContext();
    auto local = DocumentPortability::local(row.snapshot, CloudDocumentController::settingsURL(row.id));
    auto document = withUniqueIdentity(std::move(local), tab);
    auto& model = tab->model();
    // The content goes in before the link, because linkCloudDocument encodes what the model holds
    // at that moment as the saved state.
    model.restoreSessionDocument(document, std::nullopt, false);
    linkCloudDocument(
        model,
        CloudReference{
            .id = row.id, .revision = row.revision, .origin = cloud.origin(), .userID = cloud.user()->id},
        true);
    tab->canvasView().fitAll();
    // A cloud canvas without a project on this machine starts no Storybook.
    if (document.workspace && !document.workspace->repositoryRoot.empty()) {
        rematerializeDesignPages(*tab);
        tab->store().ensureStorybookReady();
    }
    showWindow(tab, false);
}

void AppDelegate::saveLocally(const AppStore& store) {
    auto tab = contextOf(store);
    if (!tab) return;
    std::weak_ptr<AppDelegate*> lifetime = m_lifetime;
    std::weak_ptr<MorvexDocumentContext> weak = tab;
    auto& cloud = *tab->cloudDocuments();
    // The waiting action is taken out before the save starts and travels with this save. It runs
    // only if the save succeeded and the model is not dirty when the answer comes, so edits made
    // meanwhile hold it back.
    auto afterSave = cloud.takeAfterSave();
    tab->saveAs(cloud.saveCopy(), false, [lifetime, weak, afterSave](bool saved) {
        auto alive = lifetime.lock();
        auto tab = weak.lock();
        if (!alive || !tab || !(*alive)->isOpen(*tab)) return;
        (*alive)->syncWindowMetadata(tab);
        // A cancelled or failed save drops the waiting action for good.
        if (saved && !tab->model().isDirty() && afterSave) afterSave();
    });
}

} // namespace morvex
