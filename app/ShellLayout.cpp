/*
 * Pure arithmetic that turns the shell's size and its panel cover into top-left rectangles for the
 * floating controls.
 */
#include "app/ShellLayout.h"

#include <algorithm>

namespace morvex {

namespace {
constexpr int kToolPaletteBottomGap = 20;
constexpr int kCommandBarButtonGap = 14;
} // namespace

ShellPlacement toolPalettePlacement(const ShellCover& cover, int width, int height) {
    int canvasWidth = cover.shellWidth - cover.leadingPanel - cover.trailingPanel;
    int centred = cover.leadingPanel + (canvasWidth - width) / 2;
    // The inner max keeps the upper bound at 0 when the palette is wider than the shell, as
    // std::clamp is undefined with reversed bounds.
    int x = std::clamp(centred, 0, std::max(0, cover.shellWidth - width));
    return {x, cover.shellHeight - kToolPaletteBottomGap - height, width, height};
}

ShellPlacement commandBarButtonPlacement(const ShellCover& cover, int width, int height) {
    return {cover.shellWidth - cover.trailingPanel - kCommandBarButtonGap - width,
            cover.shellHeight - kCommandBarButtonGap - height, width, height};
}

} // namespace morvex
