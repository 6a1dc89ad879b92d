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

} // namespace morvex
