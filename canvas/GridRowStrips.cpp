/*
 * Walks a square tile's pixel rows from the top, groups neighbouring rows that differ from the
 * background and copies each group out as its own image. The scan finds where a run begins and
 * ends, then hands that range to the copying step, which lays each row side by side. Both helpers
 * index the pixels without a check of their own, so they rely on the size test made before the
 * scan.
 */
#include "canvas/GridRowStrips.h"

#include <algorithm>

namespace morvex {
namespace {

bool rowShowsDots(const GridTexture& tile, int row) {
    auto rowBytes = static_cast<std::size_t>(tile.pixelSize) * 4;
    const std::uint8_t* begin = tile.rgba.data() + static_cast<std::size_t>(row) * rowBytes;
    // Alpha is not compared; one differing colour byte is enough.
    for (std::size_t offset = 0; offset < rowBytes; offset += 4)
        if (begin[offset] != kGridBackgroundGrey || begin[offset + 1] != kGridBackgroundGrey ||
            begin[offset + 2] != kGridBackgroundGrey)
            return true;
    return false;
}

GridRowStrip cutStrip(const GridTexture& tile, int top, int height, int repeats) {
    auto rowBytes = static_cast<std::size_t>(tile.pixelSize) * 4;
    GridRowStrip strip{top, height, tile.pixelSize * repeats, {}};
    strip.rgba.reserve(rowBytes * static_cast<std::size_t>(repeats * height));
    for (int row = top; row < top + height; ++row) {
        auto begin =
            tile.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * rowBytes);
        for (int copy = 0; copy < repeats; ++copy)
            strip.rgba.insert(strip.rgba.end(), begin, begin + static_cast<std::ptrdiff_t>(rowBytes));
    }
    return strip;
}

} // namespace

std::vector<GridRowStrip> gridRowStrips(const GridTexture& tile, int repeats) {
    std::vector<GridRowStrip> strips;
    if (tile.pixelSize <= 0 ||
        tile.rgba.size() < static_cast<std::size_t>(tile.pixelSize) * tile.pixelSize * 4)
        return strips;
    repeats = std::max(repeats, 1);
    for (int row = 0; row < tile.pixelSize;) {
        if (!rowShowsDots(tile, row)) {
            ++row;
            continue;
        }
        // `end` is one past the run: with dots on rows 3 to 5, it stops at 6, the height is 3 and
        // the scan resumes at 6.
        int end = row + 1;
        while (end < tile.pixelSize && rowShowsDots(tile, end))
            ++end;
        strips.push_back(cutStrip(tile, row, end - row, repeats));
        row = end;
    }
    return strips;
}

} // namespace morvex
