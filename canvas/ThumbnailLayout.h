#pragma once

#include "document/CanvasGeometry.h"

namespace morvex {

// Where the parts of a still go, in its own coordinates (origin top-left,
// y down): the title strip on top, which keeps its height at every zoom,
// and the image area filling the rest.
struct ThumbnailLayout {
    static constexpr double kTitleBarHeight = 26;

    CanvasRect icon;
    CanvasRect title;
    CanvasRect placeholder;
    CanvasRect image;
};

// `pairedIcon`: the title icon shows a second symbol beside the first.
ThumbnailLayout thumbnailLayout(CanvasSize bounds, bool pairedIcon);

inline bool containsPoint(const CanvasRect& rect, CanvasPoint point) {
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y &&
           point.y < rect.y + rect.height;
}

} // namespace morvex
