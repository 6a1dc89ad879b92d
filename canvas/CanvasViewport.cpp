/*
 * Works out rectangles in the canvas view: the room between the side panels, the comments panel
 * inside it, and items taken through the camera. Nothing is stored; each result depends on the
 * arguments alone.
 */
#include "canvas/CanvasViewport.h"

#include <algorithm>
#include <cmath>

namespace morvex {

CanvasRect visibleViewport(CanvasSize bounds, ViewportInsets insets) {
    // Insets wider than the view still leave 1 point: 300 less 200 and 150 is -50, raised to 1.
    return {insets.left, 0, std::max(bounds.width - insets.left - insets.right, 1.0), bounds.height};
}

CanvasRect commentsPanelFrame(CanvasSize bounds, ViewportInsets insets) {
    constexpr double margin = 14;
    constexpr double widest = 328;
    CanvasRect visible = visibleViewport(bounds, insets);
    double width = std::min(std::max(visible.width - margin, 0.0), widest);
    return {visible.x + visible.width - margin - width, margin, width,
            std::max(bounds.height - 2 * margin, 0.0)};
}

CanvasRect screenRect(const CanvasNode& item, const CanvasCamera& camera,
                      const std::map<Uuid, CanvasRect>& previewFrames) {
    CanvasRect world{item.x, item.y, item.width, item.height};
    if (auto preview = previewFrames.find(item.id); preview != previewFrames.end()) world = preview->second;
    CanvasRect view = camera.toView(world);
    // Added after the camera's transform, so the zoom does not scale it.
    view.height += item.canvasTitleHeight();
    return view;
}

bool intersects(const CanvasRect& a, const CanvasRect& b) {
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

CanvasRect drawablePlacement(const CanvasRect& rect) {
    auto held = [](double value, double lowest) {
        // NaN is replaced first because clamp's comparisons would let it through; infinities end
        // at the limits.
        return std::isnan(value) ? 0.0 : std::clamp(value, lowest, kLargestViewCoordinate);
    };
    return {held(rect.x, -kLargestViewCoordinate), held(rect.y, -kLargestViewCoordinate), held(rect.width, 0),
            held(rect.height, 0)};
}

double onDevicePixels(double points, double scale) {
    // At scale 2, 10.3 points are 20.6 pixels, which round to 21 and come back as 10.5.
    return std::round(points * scale) / scale;
}

} // namespace morvex
