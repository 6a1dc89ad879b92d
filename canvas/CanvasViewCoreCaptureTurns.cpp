#include "canvas/CanvasViewCore.h"
#include "canvas/CanvasViewport.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace morvex {

void CanvasViewCore::frameCaptureEnded(const Uuid& id) {
    // On a turn of its own: the view that captured is still answering, and
    // its web view may go to the next capture.
    m_endedFrameCaptures.push_back(id);
    if (m_frameCaptureTurn.isActive()) return;
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    m_frameCaptureTurn = m_queue.postAfter(std::chrono::milliseconds(0), [weak] {
        auto self = weak.lock();
        if (!self) return;
        bool passWanted = false;
        for (const auto& ended : std::exchange(self->m_endedFrameCaptures, {}))
            passWanted = !self->takeNextFrameCapture(ended) || passWanted;
        if (passWanted) self->scheduleThumbnailReconcile();
    });
}

bool CanvasViewCore::takeNextFrameCapture(const Uuid& id) {
    // On a small page a pass costs less than keeping this one's books; on a
    // large one it walks every item, which each capture of a page of
    // thousands would repeat. Anything else that changed wants the pass.
    if (m_model.allItems().size() <= kStillsMadeAtOnce || passIsDue() || m_reloadBatchDepth > 0 ||
        m_thumbnailRefreshTask.isActive() || !m_isDocumentPresented ||
        m_applicationActivity != ApplicationActivity::active || m_componentMemoryPressure ||
        !stillsMatchThePage())
        return false;
    auto mounted = m_artboards.find(id);
    // A pass since has put it back among the stills and started what follows.
    if (mounted == m_artboards.end() && !m_frameCaptureQueue.issued.contains(id)) return true;
    auto still = m_thumbnails.find(id);
    if (mounted == m_artboards.end() || still == m_thumbnails.end() ||
        !m_frameCaptureQueue.issued.contains(id) || m_viewportLiveFrameIDs.contains(id) ||
        m_selectedNodeIDs.contains(id) || m_selectedID == id || m_playingItemID == id ||
        holdsCaptureLease(id) || mounted->second->ownsInteraction())
        return false;

    retireToStill(id, false);
    m_frameCaptureQueue.issued.erase(id);
    m_rasterizedFrameIDs.insert(id);
    still->second->setHidden(false);
    m_surface.setNeedsDisplay(still->second->frame());

    ThumbnailPixelLimits limits = pixelLimits();
    auto& waiting = m_frameCaptureQueue.waiting;
    while (!waiting.empty()) {
        Uuid next = waiting.front();
        waiting.pop_front();
        auto item = pageItem(next);
        auto nextStill = m_thumbnails.find(next);
        // Queued before its still was made, and still waiting for it: a pass takes it up.
        if (item && nextStill == m_thumbnails.end() && m_waitingStillIDs.contains(next))
            m_frameCaptureQueue.truncated = true;
        if (!item || nextStill == m_thumbnails.end() || m_artboards.contains(next) ||
            !m_rasterizedFrameIDs.contains(next) ||
            !limits.needsHTMLThumbnail(*item, screenRect(*item), nextStill->second.get()))
            continue;
        startFrameCapture(*item, *nextStill->second);
        return true;
    }
    // Past what the last pass queued, one more finds what is left.
    return !m_frameCaptureQueue.truncated;
}

void CanvasViewCore::startFrameCapture(const CanvasNode& item, CanvasStillView& still) {
    m_rasterizedFrameIDs.erase(item.id);
    m_frameCaptureQueue.issued.insert(item.id);
    still.setHidden(!still.hasStoredImage());
    std::shared_ptr<CanvasFrameView> view = makePreviewFrameView(item);
    m_artboards[item.id] = view;
    // In the page's order the view takes its still's place, directly above it.
    if (m_surface.containsSubview(still))
        m_surface.insertSubviewAbove(*view, still);
    else
        attachNodeView(*view);
    configureArtboard(*view, item, designSystemBaseURL(), true);
    m_surface.setNeedsPlacement();
}

} // namespace morvex
