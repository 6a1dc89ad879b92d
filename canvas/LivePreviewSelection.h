#pragma once

#include "canvas/CanvasCamera.h"
#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace morvex {

// An item that may be shown live or still as a whole frame: a story, design
// page or HTML frame that is not a loose layer.
bool isFrameCandidate(const CanvasNode& item);
// An item that keeps a still when it is not live: an HTML frame, or a story
// or design page of any kind.
bool isThumbnailCandidate(const CanvasNode& item);

// What decides which items of a page run live now. Only the items near the
// viewport at a useful zoom do, HTML frames within a pixel budget, and
// component items shown from captured markup only while that markup exists.
struct LivePreviewSelection {
    const std::vector<CanvasNode>& items;
    const CanvasCamera& camera;
    // Collaborators' in-progress frames, which stand in for the stored ones.
    const std::map<Uuid, CanvasRect>& previewFrames;
    // The canvas less its side panels.
    CanvasRect viewport;
    // Pixels per point; 2 without a window.
    double backingFactor = 2;
    // The live set applied last: those keep a wider margin and a lower zoom floor.
    const std::set<Uuid>& previouslyLive;
    bool componentPreviewsEnabled = false;
    std::function<bool(const Uuid&)> hasCapturedHTML;
    bool underPressure = false;
    double htmlPixelBudget = 0;
    // A hidden tab or a suspended application keeps nothing live.
    bool presented = true;
    bool suspended = false;

    std::set<Uuid> liveFrameIDs() const;
};

// Grows a rectangle by `margin` on every side.
CanvasRect outset(const CanvasRect& rect, double margin);

} // namespace morvex
