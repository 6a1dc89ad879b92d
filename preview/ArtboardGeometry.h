#pragma once

#include "document/CanvasGeometry.h"

#include <array>

namespace morvex {

// The title band above a frame's content; it does not scale with the zoom.
inline constexpr double kFrameTitleBand = 26;
// The part of the title band that moves the frame when dragged.
inline constexpr double kFrameTitleStrip = 22;

inline bool rectContains(const CanvasRect& rect, CanvasPoint point) {
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y &&
           point.y < rect.y + rect.height;
}

inline CanvasRect insetRect(const CanvasRect& rect, double by) {
    return {rect.x + by, rect.y + by, rect.width - 2 * by, rect.height - 2 * by};
}

// How the page is scaled: the scale host takes `frame` on screen and lays
// its web view out at `bounds`, the page drawn at `pageZoom`; the page
// therefore lays out at the item's logical size in CSS pixels at any zoom.
struct ScaleHostGeometry {
    CanvasSize frame;
    CanvasSize bounds;
    double pageZoom = 1;

    friend bool operator==(const ScaleHostGeometry&, const ScaleHostGeometry&) = default;
};

ScaleHostGeometry scaleHostGeometry(CanvasSize logicalSize, double zoomScale, double pageZoom);

// A frame's chrome, in the frame's own coordinates (origin top-left, y down).
struct FrameChromeLayout {
    bool titleVisible = true;
    bool buttonsVisible = false;
    CanvasRect titleIcon;
    CanvasRect titleLabel;
    CanvasRect copyReference;
    CanvasRect play;
    CanvasRect contentClip;
    // Top-left, top-right, bottom-right, bottom-left: 8 × 8 on the content's corners.
    std::array<CanvasRect, 4> cornerHandles;
};

struct FrameChromeState {
    CanvasSize bounds;
    bool looseLayer = false;
    bool presentationPreview = false;
    bool selected = false;
    bool hasSecondaryIcon = false;
    // The label's width for its whole text.
    double fittedLabelWidth = 0;
};

// 26 points for items with a title bar, 0 for loose layers and presentations.
double titleBand(bool looseLayer, bool presentationPreview);

FrameChromeLayout frameChromeLayout(const FrameChromeState& state);

} // namespace morvex
