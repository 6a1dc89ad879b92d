#include "canvas/CanvasThumbnailView.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewport.h"

#include <algorithm>

namespace morvex {

void CanvasView::collectStillsMeeting(const CanvasRect& visible) {
    // The places are kept in view coordinates, y up: the same area flipped,
    // a point wider so that no rounding of the flip leaves one out.
    CanvasRect area{visible.x - 1, get_height() - (visible.y + visible.height) - 1, visible.width + 2,
                    visible.height + 2};
    m_stillPlaces.near(area, m_stillsNear);
    m_stillsMet.clear();
    for (auto* view : m_stillsNear) {
        CanvasRect placement = widgetRect(view->frame());
        if (!intersects(placement, visible)) continue;
        if (auto key = m_subviews.keyOf(view))
            m_stillsMet.push_back({*key, static_cast<CanvasThumbnailView*>(view), placement});
    }
    std::sort(m_stillsMet.begin(), m_stillsMet.end(),
              [](const MetStill& a, const MetStill& b) { return a.key < b.key; });
}

} // namespace morvex
