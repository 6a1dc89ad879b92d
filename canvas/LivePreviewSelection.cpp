/*
 * Builds the set of live item ids in three passes. The first admits items by zoom and nearness to
 * the viewport, the second decides component items afresh, and the third puts the HTML items
 * admitted so far through a pixel budget. The later passes can remove what an earlier one added,
 * so their order matters. They share one list of screen rectangles, matched to the items by index.
 */
#include "canvas/LivePreviewSelection.h"

#include "canvas/CanvasRenderingPolicy.h"
#include "canvas/CanvasViewport.h"
#include "document/CanvasNodeAccessors.h"

#include <algorithm>

namespace morvex {

bool isFrameCandidate(const CanvasNode& item) {
    auto kind = contentKind(item.content);
    return kind != CanvasNode::ContentKind::webpage && !item.isLooseLayer();
}

bool isThumbnailCandidate(const CanvasNode& item) {
    return isComponent(item) || (htmlContent(item) && !item.isLooseLayer());
}

CanvasRect outset(const CanvasRect& rect, double margin) {
    return {rect.x - margin, rect.y - margin, rect.width + 2 * margin, rect.height + 2 * margin};
}

std::set<Uuid> LivePreviewSelection::liveFrameIDs() const {
    std::set<Uuid> live;
    if (!presented || suspended) return live;

    // Worked out once per item, kept beside it: a keyed map of a large
    // page's rects costs more than all the rest of the choice.
    std::vector<CanvasRect> rects(items.size());
    // Other items keep a default rectangle, which the passes never read, since they skip those
    // items.
    for (std::size_t index = 0; index < items.size(); ++index)
        if (isFrameCandidate(items[index]) || isComponent(items[index]))
            rects[index] = screenRect(items[index], camera, previewFrames);

    if (viewport.width > 1 && viewport.height > 1) {
        for (std::size_t index = 0; index < items.size(); ++index) {
            const auto& item = items[index];
            if (!isFrameCandidate(item)) continue;
            bool wasLive = previouslyLive.contains(item.id);
            // Once live, an item stays so a little further out and a little
            // further zoomed out, so the choice does not flicker at an edge.
            double margin = wasLive ? 240 : 120;
            double zoomFloor = wasLive ? 0.2 : 0.25;
            const CanvasRect& rect = rects[index];
            // A large item counts as sharp even when zoomed far out: at scale 0.1, one 400 points
            // wide on screen has 800 pixels at a factor of 2, which is over 640.
            bool sharpEnough =
                camera.scale >= zoomFloor || std::max(rect.width, rect.height) * backingFactor > 640;
            if (sharpEnough && intersects(rect, outset(viewport, margin))) live.insert(item.id);
        }
    }

    if (componentPreviewsEnabled) {
        for (std::size_t index = 0; index < items.size(); ++index) {
            const auto& item = items[index];
            if (!isComponent(item)) continue;
            // The first pass may have admitted this item as a frame; removing it leaves the
            // decision to its captured markup alone.
            live.erase(item.id);
            // Under pressure the margin goes even for items that were live, so a component must
            // reach into the viewport itself.
            double margin = underPressure ? 0 : previouslyLive.contains(item.id) ? 240 : 120;
            if (hasCapturedHTML && intersects(rects[index], outset(viewport, margin)) &&
                hasCapturedHTML(item.id))
                live.insert(item.id);
        }
    }

    std::vector<CanvasRenderingPolicy::HTMLDetail> details;
    // The cost depends on the item's own size, not on the zoom: 800 × 600 at a factor of 2 has a
    // density of 4 and costs 480,000 × 16 = 7,680,000 pixels.
    double density = 2 * backingFactor;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const auto& item = items[index];
        if (!htmlContent(item) || !live.contains(item.id)) continue;
        CanvasSize size{item.width, item.height};
        if (auto preview = previewFrames.find(item.id); preview != previewFrames.end())
            size = {preview->second.width, preview->second.height};
        details.push_back({item.id, rects[index], size.width * size.height * density * density});
    }
    std::set<Uuid> chosen =
        CanvasRenderingPolicy::budgetedHTMLDetails(details, viewport, htmlPixelBudget, underPressure);
    // All the items put to the budget come out, then the chosen ones go back in; stories and
    // design pages without HTML content are untouched.
    for (const auto& detail : details)
        live.erase(detail.id);
    live.merge(chosen);
    return live;
}

} // namespace morvex
