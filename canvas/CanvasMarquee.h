#pragma once

#include "document/CanvasGeometry.h"

namespace morvex {

// The rectangle between the press point and the pointer, whichever way the
// pointer went.
CanvasRect marqueeRect(CanvasPoint start, CanvasPoint current);

// Whether the marquee selects an item whose screen rectangle is `item`:
// any overlap does, and so does a shared edge; containment is not needed.
bool marqueeTouches(const CanvasRect& marquee, const CanvasRect& item);

} // namespace morvex
