#include "platform/Logger.h"
#include "store/AppStore.h"
#include "store/CatalogSource.h"

namespace morvex {

void AppStore::installModelCallbacks() {
    std::weak_ptr<AppStore> weak = weak_from_this();
    // Only the store reacts to a reload from disk, so it does not chain.
    m_model.onExternalReload = [weak] {
        if (auto self = weak.lock()) self->handleExternalReload();
    };
    m_previousOnChange = std::move(m_model.onChange);
    m_model.onChange = [weak] {
        if (auto self = weak.lock()) self->handleModelChange();
    };
    // The view's geometry callback lives here rather than in the store, so
    // the view keeps following frames even after the store is gone.
    m_model.onGeometryChange = [weak, previous = std::move(m_model.onGeometryChange)](const Uuid& id) {
        if (previous) previous(id);
        if (auto self = weak.lock()) self->handleGeometryChange(id);
    };
}

void AppStore::handleExternalReload() {
    resetHistory();
    m_inspectorDraftSession.reset();
    m_designEditorSession.setSnapshot(std::nullopt);
    m_canvasView.setCanvasSelection({});
    rematerializeDesignPages();
    ensureStorybookReady();
}

void AppStore::handleModelChange() {
    // Another document was loaded into the tab: its panels must never see
    // the previous document's steps.
    if (m_historyDocumentID != m_model.documentID()) resetHistory();
    if (m_previousOnChange) m_previousOnChange();
    auto selected = selectedItem();
    m_publishedCanvasViewport =
        selected ? std::optional(CanvasSize{selected->width, selected->height}) : std::nullopt;
    setRevision(m_revision + 1);
    handleCatalogSourceChangeIfNeeded();
    // A tab in the background leaves the hashing of sources for its return.
    if (m_canvasView.applicationActivity() == ApplicationActivity::active) recomputeFreshness();
}

void AppStore::handleGeometryChange(const Uuid& id) {
    if (m_selectedItemID != id) return;
    auto selected = selectedItem();
    if (!selected) return;
    // A move leaves what views derive from the selection as it was; a resize does not.
    CanvasSize size{selected->width, selected->height};
    if (m_publishedCanvasViewport == size) return;
    m_publishedCanvasViewport = size;
    setRevision(m_revision + 1);
}

void AppStore::resetHistory() {
    m_history.removeAllActions();
    m_historyDocumentID = m_model.documentID();
    if (m_agentConversation) m_agentConversation->attach(m_historyDocumentID);
    setHistoryRevision(m_historyRevision + 1);
}

void AppStore::rematerializeDesignPages() {
    if (!designSystemRoot()) return;
    // The pages are written again at the next save or change; nothing here can recover better.
    m_model.rematerializeDesignPages([](Result<void> written) {
        if (!written) logDebug("store", "design pages not rewritten: " + written.error().message);
    });
}

void AppStore::scheduleConnectionHealthCheck() {
    if (m_backgroundWorkStopped) return;
    std::weak_ptr<AppStore> weak = weak_from_this();
    // The next wait starts when a check ends, so checks never overlap.
    m_healthMonitor = m_queue.postAfter(kConnectionHealthInterval, [weak] {
        if (auto self = weak.lock())
            self->checkConnectionHealth([weak] {
                if (auto self = weak.lock()) self->scheduleConnectionHealthCheck();
            });
    });
}

void AppStore::applicationDidBecomeActive() {
    scheduleWorkspaceRecovery();
    recomputeFreshness();
    if (!knownStorybookURL()) return checkConnectionHealth({});
    // A tab that never reached its server tries again when the person comes back.
    if (m_previewHealth == PreviewHealth::disconnected && m_catalogLoadPhase == CatalogLoadPhase::idle)
        return ensureStorybookReady();
    checkConnectionHealth({});
}

} // namespace morvex
