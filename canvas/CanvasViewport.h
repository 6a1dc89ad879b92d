#pragma once

#include "canvas/CanvasCamera.h"
#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"
#include "store/CanvasViewClient.h"

#include <map>

namespace morvex {

// The part of a view of `bounds` that the side panels leave visible; at least 1 point wide.
CanvasRect visibleViewport(CanvasSize bounds, ViewportInsets insets);

// The floating comments panel: a column at most 328 points wide, 14 points
// inside the visible viewport's right edge and the view's top and bottom.
CanvasRect commentsPanelFrame(CanvasSize bounds, ViewportInsets insets);

// An item's rectangle in view coordinates, its title strip included. The
// strip keeps its height at every zoom. A collaborator's in-progress frame
// of the item, when there is one, stands in for the stored frame.
CanvasRect screenRect(const CanvasNode& item, const CanvasCamera& camera,
                      const std::map<Uuid, CanvasRect>& previewFrames = {});

// Whether the two share some area; touching edges and empty rectangles do not count.
bool intersects(const CanvasRect& a, const CanvasRect& b);

// How far from the view's origin anything the canvas hands the renderer may
// lie, in view points: the software renderer keeps coordinates in fixed
// point with 24 bits before the point, and the others in floats, which are
// exact to a pixel to twice this. Beyond it (a camera panned far out, a
// collaborator's frame from afar) the renderer was handed infinities and
// NaN, which end the program on some drivers and draw garbage on others.
inline constexpr double kLargestViewCoordinate = 8'388'608;
// At the largest zoom, an item at one end of the canvas's range seen from
// the other still lies within reach, with room for the view's own width.
static_assert(kMaximumZoom * 2 * (kLargestCoordinate + kLargestItemSide) + 65'536 <= kLargestViewCoordinate);

// A rectangle in view coordinates as the renderer may be given it: its
// origin within kLargestViewCoordinate of the view's, its sides no longer
// than that, and no NaN. Anything the view shows is placed exactly as it
// was; what lies further out stays out of sight.
CanvasRect drawablePlacement(const CanvasRect& rect);

// The edge of the device pixel nearest `points` (view coordinates), at
// `scale` pixels a point: what is drawn from there starts on a whole pixel.
double onDevicePixels(double points, double scale);

} // namespace morvex
