/*
 * Brings the mounted item views, the stills and the overlays into line with the camera and the
 * page's current items. A sync first settles whether the set of live views has to change, then
 * updates and places each mounted view that no gesture is driving, and last moves the visible
 * stills before asking the surface for a placement.
 */
#include "canvas/CanvasViewCore.h"
#include "canvas/CanvasViewport.h"
#include "document/CanvasModel.h"

namespace morvex {

void CanvasViewCore::syncArtboardFrames(bool deferringBrowserChanges) {
    m_performance.measure("syncArtboardFrames", [&] {
        if (!m_thumbnails.empty()) scheduleComponentDetailRefresh(true);
        // Held here: a pass this one sets off may copy the page anew.
        std::shared_ptr<const std::vector<CanvasNode>> placed = pageItems();
        const std::vector<CanvasNode>& items = *placed;
        // While deferring, the sets are not even compared; the pass is only marked as pending, so
        // a moving camera does not cause a reload on each step. Without stills the comparison has
        // to run at once.
        if (deferringBrowserChanges && !m_thumbnails.empty() && m_isDocumentPresented &&
            m_applicationActivity == ApplicationActivity::active) {
            m_viewportReconcilePending = true;
        } else if (desiredViewportLiveFrameIDs(items) != m_viewportLiveFrameIDs) {
            reload();
        }

        for (const auto& item : items) {
            auto mounted = m_artboards.find(item.id);
            if (mounted == m_artboards.end()) continue;
            std::shared_ptr<CanvasFrameView> view = mounted->second;
            // A gesture is driving this view's frame, and placing it from the stored item would
            // undo that.
            if (view->isMovingOrResizing()) continue;
            CanvasSize size{item.width, item.height};
            if (view->logicalSize != size || view->zoomScale != m_camera.scale) {
                view->logicalSize = size;
                view->zoomScale = m_camera.scale;
                view->layoutCommentOverlays();
                if (view->isSelected())
                    if (auto* bridge = view->designEditorBridge())
                        bridge->setActive(!view->commentMode(), view->zoomScale);
                view->applyWebViewZoom();
                view->setNeedsLayout();
            }
            CanvasRect rect = screenRect(item);
            if (view->frame() != rect) {
                // The placement asked for below allocates every moved view.
                view->setFramePlacedByCanvas(rect);
                view->layoutCommentPeek();
            }
        }

        CanvasSize size = m_surface.boundsSize();
        CanvasRect bounds{0, 0, size.width, size.height};
        restoreStillsComingIntoView(items);
        for (const auto& item : items) {
            auto still = m_thumbnails.find(item.id);
            if (still == m_thumbnails.end() || still->second->isHidden()) continue;
            // Both ends of the move count: with bounds 800 wide, a still going from x 700 to x 900
            // has to move, or it would stay in view at 700.
            CanvasRect rect = screenRect(item);
            // A still that stays off screen is not worth moving.
            if (!intersects(rect, bounds) && !intersects(still->second->frame(), bounds)) continue;
            still->second->setFrame(rect);
        }
        m_surface.floatingComments().setFrame(commentsPanelFrame());
        updateCanvasGrid();
        m_surface.setNeedsPlacement();
    });
}

} // namespace morvex
