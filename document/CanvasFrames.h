#pragma once

#include "document/CanvasGeometry.h"

#include <cmath>

namespace morvex {

// The size a story's preview measured for its content, in points.
struct CanvasSize {
    double width = 0;
    double height = 0;

    bool isFinite() const { return std::isfinite(width) && std::isfinite(height); }
    friend bool operator==(const CanvasSize&, const CanvasSize&) = default;
};

// A frame with NaN or infinity could never be saved, so no such frame may
// reach a document.
inline bool isFinite(const CanvasRect& rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
           std::isfinite(rect.height);
}

// The same area with a non-negative width and height.
inline CanvasRect standardized(CanvasRect rect) {
    if (rect.width < 0) {
        rect.x += rect.width;
        rect.width = -rect.width;
    }
    if (rect.height < 0) {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    return rect;
}

} // namespace morvex
