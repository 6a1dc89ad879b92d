/*
 * Turns an item's size on screen, the zoom and the pressure flag into pixel limits for its still.
 * Components and HTML frames follow separate rules, and the background limit picks between them by
 * the item's content. From scale 0.25 up the component still takes the zoomed-in rule. The HTML
 * limit also decides whether a frame is captured again, measured against what its picture was
 * captured for.
 */
#include "canvas/ThumbnailPixelLimits.h"

#include "canvas/CanvasStillView.h"
#include "canvas/CanvasViewport.h"
#include "document/CanvasNodeAccessors.h"

#include <algorithm>
#include <cmath>

namespace morvex {

bool ThumbnailPixelLimits::isVisible(const CanvasRect& screenRect) const {
    return intersects(screenRect, viewport);
}

double ThumbnailPixelLimits::capturedPixelLimit(const CanvasStillView& still, int shown) {
    return std::max(still.capturedPixelLimit, static_cast<double>(shown));
}

double ThumbnailPixelLimits::componentPixelLimit(const CanvasNode& item, const CanvasRect& screenRect) const {
    if (scale < 0.25 || !isVisible(screenRect)) return 1920;
    double side = std::max(item.width, item.height) * scale;
    return std::max(std::min(side * backingFactor, 3200.0), 1200.0);
}

double ThumbnailPixelLimits::componentThumbnailPixelLimit(const CanvasNode& item,
                                                          const CanvasRect& screenRect) const {
    // Tested before the zoom, so pressure holds even a zoomed-in component to 640.
    if (!isVisible(screenRect) || underPressure) return 640;
    if (scale >= 0.25) return componentPixelLimit(item, screenRect);
    double pixels = std::ceil(std::max(screenRect.width, screenRect.height) * backingFactor * 1.25);
    // The clamp needs a floor of at most 1920; zoomedOutFloorFor gives 96 to 960.
    return std::clamp(pixels, zoomedOutFloor, 1920.0);
}

double ThumbnailPixelLimits::zoomedOutFloorFor(std::size_t visibleComponents, std::size_t budgetBytes) {
    if (visibleComponents == 0) return kRoomyZoomedOutFloor;
    // A square picture of four bytes a pixel is the most a still of that side holds.
    double side = std::floor(
        std::sqrt(static_cast<double>(budgetBytes) / 2 / 4 / static_cast<double>(visibleComponents)));
    return std::clamp(side, 96.0, kRoomyZoomedOutFloor);
}

double ThumbnailPixelLimits::htmlThumbnailPixelLimit(const CanvasNode& item,
                                                     const CanvasRect& screenRect) const {
    if (!isVisible(screenRect)) return underPressure ? 320 : 768;
    double contentHeight = std::max(screenRect.height - item.canvasTitleHeight(), 0.0);
    double side = std::max(contentHeight, screenRect.width);
    // At least 1, so a frame with no size on screen still gets a usable limit.
    double limit = std::max(std::ceil(side * backingFactor * 1.25), 1.0);
    return std::min(limit, underPressure ? 640.0 : 2560.0);
}

bool ThumbnailPixelLimits::needsHTMLThumbnail(const CanvasNode& item, const CanvasRect& screenRect,
                                              const CanvasStillView* still) const {
    if (!htmlContent(item) || !still || still->isFailed()) return false;
    // A picture waiting on disk is the still's picture: it comes back, not a new capture.
    bool spilled = !still->storedImage() && still->spilledPixelDimension > 0;
    if (!still->storedImage() && !spilled) return true;
    int shown = spilled ? still->spilledPixelDimension : still->imageMaximumPixelDimension();
    // A still with no recorded capture limit keeps its picture, however large it is shown.
    if (still->capturedPixelLimit <= 0 || !isVisible(screenRect)) return false;
    // The margin keeps small zoom steps from capturing again: a picture captured for 1250 stays at
    // a limit of 1562 (1249.6) and goes at 1563 (1250.4).
    return htmlThumbnailPixelLimit(item, screenRect) * 0.8 > capturedPixelLimit(*still, shown);
}

double ThumbnailPixelLimits::backgroundThumbnailPixelLimit(const std::optional<CanvasNode>& item,
                                                           const CanvasRect& screenRect) const {
    if (!item) return 640;
    if (htmlContent(*item)) return htmlThumbnailPixelLimit(*item, screenRect);
    return std::min(componentThumbnailPixelLimit(*item, screenRect), 1280.0);
}

} // namespace morvex
