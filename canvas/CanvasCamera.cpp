/*
 * Converts between world and view coordinates and computes the cameras for zooming, fitting and
 * centring. A camera is a scale and a translation, with view = world * scale + translation, so
 * most builders choose a scale first and then solve for the translation that puts a chosen world
 * point at a chosen view point.
 */
#include "canvas/CanvasCamera.h"

#include <algorithm>

namespace morvex {
namespace {

double midX(const CanvasRect& rect) {
    return rect.x + rect.width * 0.5;
}
double midY(const CanvasRect& rect) {
    return rect.y + rect.height * 0.5;
}

// A frame centred on (100, 50) at scale 2, with a target centred on (400, 300), needs translation
// (200, 200): 100 * 2 + 200 = 400 and 50 * 2 + 200 = 300.
CanvasCamera centring(const CanvasRect& frame, double scale, const CanvasRect& target) {
    return {scale, {midX(target) - scale * midX(frame), midY(target) - scale * midY(frame)}};
}

} // namespace

CanvasPoint CanvasCamera::toView(CanvasPoint world) const {
    return {world.x * scale + translation.x, world.y * scale + translation.y};
}

// Divides by the scale, which therefore must not be zero.
CanvasPoint CanvasCamera::toWorld(CanvasPoint view) const {
    return {(view.x - translation.x) / scale, (view.y - translation.y) / scale};
}

CanvasRect CanvasCamera::toView(const CanvasRect& world) const {
    CanvasPoint origin = toView(CanvasPoint{world.x, world.y});
    return {origin.x, origin.y, world.width * scale, world.height * scale};
}

CanvasCamera zoomedAbout(const CanvasCamera& camera, double factor, CanvasPoint viewPoint) {
    double scale = std::clamp(camera.scale * factor, kMinimumZoom, kMaximumZoom);
    // Taken with the old camera, so the world point under viewPoint stays there after the zoom. At
    // a zoom limit the clamped scale is unchanged and the camera doesn't move.
    CanvasPoint world = camera.toWorld(viewPoint);
    return {scale, {viewPoint.x - scale * world.x, viewPoint.y - scale * world.y}};
}

CanvasCamera fitAllCamera(const std::vector<CanvasRect>& frames, CanvasSize bounds) {
    auto all = unionOf(frames);
    // With nothing to fit, the world origin lands in the middle of the view.
    if (!all) return {1, {bounds.width * 0.5, bounds.height * 0.5}};
    constexpr double margin = 70;
    CanvasRect inset{margin, margin, bounds.width - 2 * margin, bounds.height - 2 * margin};
    // A view 140 or less across or high has no room inside the margins, so its full bounds are
    // used.
    if (inset.width <= 0 || inset.height <= 0) inset = {0, 0, bounds.width, bounds.height};
    double fit = std::min(inset.width / all->width, inset.height / all->height);
    return centring(*all, std::clamp(fit, kMinimumZoom, kMaximumFitZoom), inset);
}

std::optional<CanvasCamera> revealCamera(const std::vector<CanvasRect>& frames, CanvasSize bounds,
                                         double leftInset, double rightInset) {
    auto all = unionOf(frames);
    if (!all) return std::nullopt;
    // Bounds of 1000 by 800 with insets 200 and 100 give x 240, width 620 and height 640, leaving
    // 100 free below.
    CanvasRect target{leftInset + 40, 60, std::max(bounds.width - leftInset - rightInset - 80, 120.0),
                      std::max(bounds.height - 160, 120.0)};
    double fit = std::min(target.width / all->width, target.height / all->height);
    return centring(*all, std::clamp(fit, kMinimumZoom, 1.0), target);
}

CanvasCamera focusCamera(const CanvasRect& frame, double zoom, const CanvasRect& viewport) {
    return centring(frame, std::clamp(zoom, kMinimumZoom, kMaximumZoom), viewport);
}

CanvasCamera actualSizeCamera(CanvasPoint centre, const CanvasRect& viewport) {
    return {1, {midX(viewport) - centre.x, midY(viewport) - centre.y}};
}

CanvasCamera centredCamera(const CanvasCamera& camera, const CanvasRect& frame, const CanvasRect& viewport) {
    return centring(frame, camera.scale, viewport);
}

std::optional<CanvasRect> unionOf(const std::vector<CanvasRect>& rects) {
    if (rects.empty()) return std::nullopt;
    // Starts from the first rectangle because starting from zero would stretch the union to the
    // origin.
    double minX = rects.front().x, minY = rects.front().y;
    double maxX = minX + rects.front().width, maxY = minY + rects.front().height;
    for (const auto& rect : rects) {
        minX = std::min(minX, rect.x);
        minY = std::min(minY, rect.y);
        maxX = std::max(maxX, rect.x + rect.width);
        maxY = std::max(maxY, rect.y + rect.height);
    }
    return CanvasRect{minX, minY, maxX - minX, maxY - minY};
}

} // namespace morvex
