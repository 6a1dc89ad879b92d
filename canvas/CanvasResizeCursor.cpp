/*
 * Finds the resize cursor for a point on a selected frame by testing it against the content
 * rectangle below the title band.
 */
#include "canvas/CanvasResizeCursor.h"

#include "canvas/CanvasFrameView.h"
#include "document/CanvasRecords.h"
#include "preview/ArtboardGeometry.h"
#include "preview/FrameHandles.h"

#include <algorithm>

namespace morvex {

std::optional<std::string> frameResizeCursorAt(const CanvasNode& item, const CanvasFrameView& view,
                                               CanvasPoint framePoint) {
    if (!view.isSelected() || view.commentMode()) return std::nullopt;
    double band = titleBand(item.isLooseLayer(), false);
    const CanvasRect& frame = view.frame();
    // A frame 20 high under a band of 30 gets height 0, not -10.
    CanvasRect content{0, band, frame.width, std::max(0.0, frame.height - band)};
    auto handle = resizeHandleAt(content, framePoint);
    if (!handle) return std::nullopt;
    return std::string(resizeCursorName(*handle));
}

} // namespace morvex
