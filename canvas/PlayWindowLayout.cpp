/*
 * Places a played page by plain arithmetic on two sizes and clamps scroll steps, keeping no state.
 */
#include "canvas/PlayWindowLayout.h"

#include <algorithm>

namespace morvex {

PlayWindowLayout playWindowLayout(CanvasSize pageSize, CanvasSize visible) {
    PlayWindowLayout layout;
    layout.shown = {std::min(pageSize.width, visible.width), pageSize.height};
    layout.stage = {visible.width, std::max(visible.height, layout.shown.height)};
    // A page 400 wide in an overlay 1000 wide starts at x 300; an overlong page's negative gap
    // becomes 0.
    layout.origin = {std::max(0.0, (visible.width - layout.shown.width) / 2),
                     std::max(0.0, (visible.height - layout.shown.height) / 2)};
    return layout;
}

double scrolledPlayTop(double top, double delta, double stageHeight, double visibleHeight) {
    // A stage shorter than the overlay leaves 0 as the only position.
    return std::min(std::max(0.0, top + delta), std::max(0.0, stageHeight - visibleHeight));
}

} // namespace morvex
