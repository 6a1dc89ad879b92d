#pragma once

#include "canvas/GridTexture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace morvex {

// The rows of a grid tile that hold dots, each run of them cut out as a
// strip of its own, repeated side by side. Drawn over a flat fill of the
// background they show exactly what the tiles show, while a software
// renderer samples a texture only on the few pixel rows the dots cross
// rather than on every pixel of the view.
struct GridRowStrip {
    // The strip's first pixel row in the tile, and how many rows it has.
    int top = 0;
    int height = 0;
    // Pixels across: the tile's width times the repeats.
    int width = 0;
    // Opaque sRGB, RGBA in that byte order, rows top to bottom.
    std::vector<std::uint8_t> rgba;
};

// The strips of `tile`, top to bottom, each `repeats` tiles wide (at least
// one). A row differs from the background when any pixel of it does.
std::vector<GridRowStrip> gridRowStrips(const GridTexture& tile, int repeats);

} // namespace morvex
