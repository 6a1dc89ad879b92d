#include "canvas/CanvasViewCore.h"
#include "canvas/CanvasViewport.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "platform/UuidSet.h"

#include <vector>

namespace morvex {

void CanvasViewCore::refreshPreviewNotices() {
    // A pass is already due and shows the notices as they are by then.
    if (passIsDue()) return;
    // Off screen or suspended, the reduced pass decides what stays mounted.
    if (!m_isDocumentPresented || m_applicationActivity == ApplicationActivity::suspended) return reload();

    // Only components show a notice or wait for Storybook; a copy, because
    // configuring a view may change the model's list.
    std::vector<CanvasNode> shown;
    for (const auto& item : m_model.allItems())
        if (isComponent(item) && m_artboards.contains(item.id) &&
            m_model.resolvedPageID(item) == m_model.selectedPageID())
            shown.push_back(item);
    auto baseURL = designSystemBaseURL();
    std::vector<Uuid> workers;
    for (const auto& item : shown) {
        auto mounted = m_artboards.find(item.id);
        if (mounted == m_artboards.end()) continue;
        std::shared_ptr<CanvasFrameView> view = mounted->second;
        configureArtboard(*view, item, baseURL, false);
        // A worker renders a still's capture, which a notice now may hold back.
        if (view->isSnapshotWorker()) workers.push_back(item.id);
    }
    // A worker's turn, or a capture a notice held back, may go to a component
    // no notice holds back now, which only a pass can choose.
    retireWorkersHeldByNotice(workers);
    if (m_componentCapturesHeldByNotice && aComponentMayCapture()) scheduleThumbnailReconcile();
}

namespace {

bool holdsCaptureBack(const std::optional<PreviewNotice>& notice) {
    return notice && (!notice->busy || notice->followsAFailure);
}

} // namespace

bool CanvasViewCore::noticeHoldsCaptureBack(const CanvasNode& item) const {
    return m_hooks.previewNoticeForItem && holdsCaptureBack(m_hooks.previewNoticeForItem(item));
}

bool CanvasViewCore::retireWorkersHeldByNotice(const std::vector<Uuid>& workers) {
    if (workers.empty()) return false;
    // The connection going down holds back every capture at once: a pass over
    // a large page, only to take down these few, would hold the window. What
    // the pass keeps live even so (a lease, a gesture, an open thread on
    // screen) stays as it is.
    UuidSet commented;
    for (const auto& comment : m_model.comments())
        if (comment.status == CanvasComment::Status::open) commented.insert(comment.itemID);
    CanvasRect viewport = visibleViewport();
    bool retired = false;
    for (const auto& id : workers) {
        auto item = pageItem(id);
        auto mounted = m_artboards.find(id);
        auto still = m_thumbnails.find(id);
        if (!item || mounted == m_artboards.end() || still == m_thumbnails.end()) continue;
        if (!noticeHoldsCaptureBack(*item)) continue;
        bool keptLive = holdsCaptureLease(id) || mounted->second->ownsInteraction() ||
                        (commented.contains(id) && intersects(screenRect(*item), viewport));
        if (keptLive) continue;
        retireToStill(id, true);
        still->second->setHidden(false);
        m_surface.setNeedsDisplay(still->second->frame());
        m_rasterizedFrameIDs.insert(id);
        m_componentCapturesHeldByNotice = true;
        retired = true;
    }
    return retired;
}

bool CanvasViewCore::aComponentMayCapture() const {
    // Mostly the connection gives every component the same notice: one that
    // holds captures back holds back all of them, and no item need be asked.
    // Otherwise the page is asked only of the few it does not hold back.
    if (m_hooks.sharedPreviewNotice && holdsCaptureBack(m_hooks.sharedPreviewNotice())) return false;
    for (const auto& item : m_model.allItems())
        if (isComponent(item) && !noticeHoldsCaptureBack(item) &&
            m_model.resolvedPageID(item) == m_model.selectedPageID())
            return true;
    return false;
}

} // namespace morvex
