/*
 * Places a still's icon, title, placeholder and image from its size alone, holding no state.
 */
#include "canvas/ThumbnailLayout.h"

#include <algorithm>

namespace morvex {

ThumbnailLayout thumbnailLayout(CanvasSize bounds, bool pairedIcon) {
    double iconWidth = pairedIcon ? 38 : 18;
    ThumbnailLayout layout;
    layout.icon = {0, -1, iconWidth, 18};
    // Ends 50 short of the right edge: 300 wide with a paired icon, it runs from 43 to 250.
    layout.title = {iconWidth + 5, 0, std::max(0.0, bounds.width - iconWidth - 55), 20};
    layout.placeholder = {8, 34, std::max(0.0, bounds.width - 16), 20};
    layout.image = {0, ThumbnailLayout::kTitleBarHeight, bounds.width,
                    std::max(0.0, bounds.height - ThumbnailLayout::kTitleBarHeight)};
    return layout;
}

} // namespace morvex
