#pragma once

#include "document/CanvasGeometry.h"

#include <optional>
#include <vector>

namespace morvex {

// Which part of the unbounded canvas the view shows, and how large. View
// coordinates have their origin at the view's bottom-left corner and y
// growing upward, like the canvas: view = world × scale + translation.
struct CanvasCamera {
    // View points per canvas point.
    double scale = 0.85;
    // Where the canvas origin lies in the view.
    CanvasPoint translation{100, 90};

    CanvasPoint toView(CanvasPoint world) const;
    CanvasPoint toWorld(CanvasPoint view) const;
    CanvasRect toView(const CanvasRect& world) const;

    friend bool operator==(const CanvasCamera&, const CanvasCamera&) = default;
};

// Zoom limits of wheel, pinch and focusing.
inline constexpr double kMinimumZoom = 0.1;
inline constexpr double kMaximumZoom = 4;
// A fit never enlarges beyond this.
inline constexpr double kMaximumFitZoom = 1.5;

// The camera after zooming by `factor` about `viewPoint`: the canvas point
// under it stays under it, and the scale stays within the zoom limits.
CanvasCamera zoomedAbout(const CanvasCamera& camera, double factor, CanvasPoint viewPoint);

// Shows every frame in a view of `bounds` with a 70-point margin; an empty
// page puts the canvas origin in the middle at scale 1. A view 140 points or
// less across has no inset area left and fits into the whole view instead,
// which would otherwise always get the smallest zoom.
CanvasCamera fitAllCamera(const std::vector<CanvasRect>& frames, CanvasSize bounds);

// Shows the frames between the two insets, never beyond scale 1; none without frames.
std::optional<CanvasCamera> revealCamera(const std::vector<CanvasRect>& frames, CanvasSize bounds,
                                         double leftInset, double rightInset);

// Centres `frame` in `viewport` at `zoom`, within the zoom limits.
CanvasCamera focusCamera(const CanvasRect& frame, double zoom, const CanvasRect& viewport);

// Scale 1 with `centre` (a canvas point) in the middle of `viewport`.
CanvasCamera actualSizeCamera(CanvasPoint centre, const CanvasRect& viewport);

// Keeps the scale and moves `frame`'s centre to the middle of `viewport`.
CanvasCamera centredCamera(const CanvasCamera& camera, const CanvasRect& frame, const CanvasRect& viewport);

// The smallest rectangle holding all of them; none for an empty list.
std::optional<CanvasRect> unionOf(const std::vector<CanvasRect>& rects);

} // namespace morvex
