/*
 * Turns a drag in any direction into a rectangle with non-negative sides and tests it against
 * items by comparing their extents on both axes.
 */
#include "canvas/CanvasMarquee.h"

#include <algorithm>
#include <cmath>

namespace morvex {

CanvasRect marqueeRect(CanvasPoint start, CanvasPoint current) {
    return {std::min(start.x, current.x), std::min(start.y, current.y), std::abs(current.x - start.x),
            std::abs(current.y - start.y)};
}

bool marqueeTouches(const CanvasRect& marquee, const CanvasRect& item) {
    return marquee.x <= item.x + item.width && item.x <= marquee.x + marquee.width &&
           marquee.y <= item.y + item.height && item.y <= marquee.y + marquee.height;
}

} // namespace morvex
