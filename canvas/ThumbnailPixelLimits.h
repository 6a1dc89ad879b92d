#pragma once

#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"

#include <cstddef>
#include <optional>

namespace morvex {

class CanvasStillView;

// How many pixels (longer side) the still of an item may have, from what the
// canvas shows now. Pure reads of the values given.
struct ThumbnailPixelLimits {
    // The canvas less its side panels; an item is visible when its screen rectangle meets it.
    CanvasRect viewport;
    // Pixels per point; 2 without a window.
    double backingFactor = 2;
    double scale = 1;
    bool underPressure = false;
    // The fewest pixels a visible component keeps below zoom 0.25, where it
    // is drawn small but kept sharp for a quick zoom in.
    double zoomedOutFloor = kRoomyZoomedOutFloor;

    static constexpr double kRoomyZoomedOutFloor = 960;
    // The floor when `visibleComponents` stills share the stills' budget:
    // together they take at most half of it, so stills off screen keep room;
    // never more than the roomy floor, never less than a legible 96.
    static double zoomedOutFloorFor(std::size_t visibleComponents, std::size_t budgetBytes);

    bool isVisible(const CanvasRect& screenRect) const;
    // The pixel limit a still's picture counts as captured for, `shown`
    // pixels on its longer side: the limit of its capture, never less than
    // its size. A picture of unknown capture (from the snapshot store) counts
    // as captured for its own size.
    static double capturedPixelLimit(const CanvasStillView& still, int shown);

    // The size a visible component is rendered at when zoomed in: its longer
    // side on screen in pixels within 1200…3200; 1920 off screen or below zoom 0.25.
    double componentPixelLimit(const CanvasNode& item, const CanvasRect& screenRect) const;
    // The still of a story or design page: 640 off screen or under pressure;
    // below zoom 0.25 its on-screen size × 1.25 within the zoomed-out floor…1920.
    double componentThumbnailPixelLimit(const CanvasNode& item, const CanvasRect& screenRect) const;
    // The still of an HTML frame: 768 off screen (320 under pressure), else
    // its on-screen content size × 1.25 in pixels, at most 2560 (640 under pressure).
    double htmlThumbnailPixelLimit(const CanvasNode& item, const CanvasRect& screenRect) const;
    // Whether an HTML frame's still should be captured again: it has none
    // (in memory or waiting on disk), or
    // its visible frame now wants more than 1.25 times what it was captured for.
    // A failed still is never retried this way.
    bool needsHTMLThumbnail(const CanvasNode& item, const CanvasRect& screenRect,
                            const CanvasStillView* still) const;
    // What a still keeps in the background: HTML frames their own limit,
    // components at most 1280, an item no longer on the page 640.
    double backgroundThumbnailPixelLimit(const std::optional<CanvasNode>& item,
                                         const CanvasRect& screenRect) const;
};

} // namespace morvex
