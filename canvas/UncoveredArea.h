#pragma once

#include "document/CanvasGeometry.h"

#include <vector>

namespace morvex {

// The part of `bounds` that none of `covers` lies over, as rectangles that
// do not overlap, in bands from top to bottom. Coordinates run in whatever
// direction the caller's do; empty covers change nothing.
//
// The canvas fills its background only there: under an opaque still it
// would be shaded only to be painted over, which a software renderer pays
// for at every frame of a pan.
std::vector<CanvasRect> uncoveredArea(const CanvasRect& bounds, const std::vector<CanvasRect>& covers);

} // namespace morvex
