#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"

#include <vector>

namespace morvex {

void CanvasViewCore::refreshPreviewNotices() {
    // A pass is already due and shows the notices as they are by then.
    if (m_reloadBatchDepth > 0 && m_reloadPending) return;
    // Off screen or suspended, the reduced pass decides what stays mounted.
    if (!m_isDocumentPresented || m_applicationActivity == ApplicationActivity::suspended) return reload();

    // Only components show a notice or wait for Storybook; a copy, because
    // configuring a view may change the model's list.
    std::vector<CanvasNode> shown;
    for (const auto& item : m_model.allItems())
        if (isComponent(item) && m_artboards.contains(item.id) &&
            m_model.resolvedPageID(item) == m_model.selectedPageID())
            shown.push_back(item);
    bool capturesAffected = m_componentCapturesHeldByNotice;
    auto baseURL = designSystemBaseURL();
    for (const auto& item : shown) {
        auto mounted = m_artboards.find(item.id);
        if (mounted == m_artboards.end()) continue;
        std::shared_ptr<CanvasFrameView> view = mounted->second;
        // A worker renders a still's capture, which a notice now may hold back.
        if (view->isSnapshotWorker()) capturesAffected = true;
        configureArtboard(*view, item, baseURL, false);
    }
    if (capturesAffected) scheduleThumbnailReconcile();
}

} // namespace morvex
