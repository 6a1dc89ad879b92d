/*
 * Makes previews render again, for one item or, after a colour scheme change, for the whole
 * canvas. The paths for one item share a reset that forgets the cached markup and marks the item
 * for refresh, then leave the rendering to a later pass.
 */
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"

namespace morvex {

void CanvasViewCore::resetComponentRendering(const Uuid& id) {
    m_componentHTMLCache.remove(id);
    m_componentRefreshIDs.insert(id);
    // A record with more than two failures, or a retry time still ahead, would make the pass skip
    // the item despite its refresh mark.
    m_componentRetries.erase(id);
}

void CanvasViewCore::setDesignPagePending(bool pending, const Uuid& id) {
    if (pending)
        m_pendingDesignPageIDs.insert(id);
    else
        m_pendingDesignPageIDs.erase(id);
    resetComponentRendering(id);
    // Whatever the view showed came from the files before this write.
    if (auto mounted = m_artboards.find(id); mounted != m_artboards.end()) mounted->second->prepareRetry();
    reload();
}

void CanvasViewCore::clearPreviewSnapshot(const Uuid& id) {
    resetComponentRendering(id);
    if (auto mounted = m_artboards.find(id); mounted != m_artboards.end()) mounted->second->clearSnapshot();
    auto still = m_thumbnails.find(id);
    if (still == m_thumbnails.end()) return;
    still->second->setImage(nullptr);
    still->second->setFailed(false);
    still->second->setPlaceholder(std::string(kPreparingPreview));
    scheduleThumbnailReconcile();
}

void CanvasViewCore::colorSchemeDidChange() {
    resetDocumentCaches();
    for (auto& [id, view] : m_artboards)
        view->configureSnapshotCache(m_model.documentID());
    reloadLiveStoryPreviews(std::nullopt, std::nullopt);
    reload();
}

} // namespace morvex
