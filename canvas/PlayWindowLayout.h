#pragma once

#include "document/CanvasGeometry.h"

namespace morvex {

// Where a played page sits in the play overlay. Coordinates run from the
// overlay's top-left corner downward, as the played page lays itself out.
struct PlayWindowLayout {
    // The page's size on screen: never wider than the overlay, always its own height.
    CanvasSize shown;
    // What scrolls: the overlay's width, and at least its height.
    CanvasSize stage;
    // The page's top-left corner on the stage: centred on an axis where it
    // is smaller than the overlay, at the top where it is taller.
    CanvasPoint origin;

    friend bool operator==(const PlayWindowLayout&, const PlayWindowLayout&) = default;
};

// Lays a page of `pageSize` points out in an overlay of `visible` points.
PlayWindowLayout playWindowLayout(CanvasSize pageSize, CanvasSize visible);

// The stage's scroll position after scrolling `delta` points from `top`
// (positive: further down the page), within the stage.
double scrolledPlayTop(double top, double delta, double stageHeight, double visibleHeight);

} // namespace morvex
