/*
 * Picks the cursor for drawing tools and for the resize handles of selected frames.
 * m_resizeCursorIsActive remembers between calls that the arrow was replaced; it is cleared at the
 * start and set again only when a cursor is shown, so the arrow is given back once and not at
 * every move. The tests on mode, bounds and nearness come before the page's items are read.
 */
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"

#include <algorithm>
#include <utility>

namespace morvex {

namespace {

// No frame's resize handles reach further than this beyond it, in view points.
constexpr double kResizeHandleReach = 16;

// Both ends count: a frame at x 100 with width 200 takes points from x 84 to 316.
bool withinResizeReach(const CanvasRect& frame, CanvasPoint point) {
    return point.x >= frame.x - kResizeHandleReach && point.x <= frame.x + frame.width + kResizeHandleReach &&
           point.y >= frame.y - kResizeHandleReach && point.y <= frame.y + frame.height + kResizeHandleReach;
}

} // namespace

bool CanvasViewCore::updateResizeCursor(const std::optional<CanvasPoint>& viewPoint,
                                        const FrameResizeCursor& frameCursor) {
    bool wasActive = std::exchange(m_resizeCursorIsActive, false);
    auto giveBackArrow = [&] {
        if (wasActive) showCursor(CanvasCursor::arrow);
        return false;
    };
    if (m_commentMode || m_spaceHeld || m_handMode || !viewPoint) return giveBackArrow();
    CanvasSize bounds = m_surface.boundsSize();
    if (viewPoint->x < 0 || viewPoint->y < 0 || viewPoint->x > bounds.width || viewPoint->y > bounds.height)
        return giveBackArrow();
    if (m_activeTool == CanvasTool::frame || m_activeTool == CanvasTool::shape) {
        m_resizeCursorIsActive = true;
        showCursor(CanvasCursor::crosshair);
        return true;
    }
    if (!frameCursor) return giveBackArrow();
    // Every pointer move comes here: only selected frames near the pointer
    // are worth reading the page's items for.
    std::set<Uuid> near;
    for (const auto& id : m_selectedNodeIDs) {
        auto mounted = m_artboards.find(id);
        if (mounted != m_artboards.end() && !mounted->second->isHidden() &&
            withinResizeReach(mounted->second->frame(), *viewPoint))
            near.insert(id);
    }
    if (near.empty()) return giveBackArrow();
    std::shared_ptr<const std::vector<CanvasNode>> page = pageItems();
    const std::vector<CanvasNode>& items = *page;
    // Goes from the end of the page's list, so where selected frames overlap the later one is
    // asked first.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        if (!near.contains(item->id)) continue;
        const CanvasFrameView& view = *m_artboards.at(item->id);
        // View y runs the other way, hence the flip: with y 50 and height 100, a pointer at y 140
        // is 10 below the top.
        const CanvasRect& frame = view.frame();
        // The frame's own coordinates run down from its top-left corner.
        CanvasPoint framePoint{viewPoint->x - frame.x, frame.y + frame.height - viewPoint->y};
        if (auto cursor = frameCursor(*item, view, framePoint)) {
            m_resizeCursorIsActive = true;
            showCursor(*cursor);
            return true;
        }
    }
    return giveBackArrow();
}

} // namespace morvex
