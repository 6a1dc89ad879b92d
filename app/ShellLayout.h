#pragma once

namespace morvex {

// Where one floating control of a tab's shell lies, in the shell's own
// coordinates, its top-left corner first.
struct ShellPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const ShellPlacement&, const ShellPlacement&) = default;
};

// What the placement of a floating control depends on: the shell's size, the
// control's size and how much of the shell the side panels cover now (the
// panel width while shown, 0 while hidden, in between while one slides).
struct ShellCover {
    int shellWidth = 0;
    int shellHeight = 0;
    int leadingPanel = 0;
    int trailingPanel = 0;
};

// The tool palette: 20 above the bottom edge, centred over the canvas left
// between the panels, and kept inside the shell where that canvas is
// narrower than the palette.
ShellPlacement toolPalettePlacement(const ShellCover& cover, int width, int height);

// The command bar button: 14 from the bottom edge and 14 from the trailing
// panel, or from the trailing edge while that panel is hidden.
ShellPlacement commandBarButtonPlacement(const ShellCover& cover, int width, int height);

} // namespace morvex
