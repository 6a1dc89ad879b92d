#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace morvex {

// One square tile of the dot grid as pixels, the canvas's background
// included: sRGB, 8 bits per channel, RGBA in that byte order, every pixel
// opaque, rows top to bottom.
//
// The tile is opaque because drawing a mostly transparent tile over the
// background is not even everywhere: Mesa's software GL blends some screen
// tiles in 8-bit arithmetic that darkens the background by one level, and
// the canvas showed a staircase of bands. An opaque tile replaces what lies
// below it on every renderer alike.
struct GridTexture {
    int pixelSize = 0;
    std::vector<std::uint8_t> rgba;
};

// The canvas's grey, white 0.16; a whole 8-bit level, so that no renderer
// has to round it.
inline constexpr std::uint8_t kGridBackgroundGrey = 41;
// The dots' grey: white 0.22, opaque.
inline constexpr std::uint8_t kGridDotGrey = 56;
// Dot diameter in points, at every zoom.
inline constexpr double kGridDotDiameter = 1.2;

// A tile `tileWidth` points across holding (tileWidth / spacing)² dots at the
// centres of their cells, at `backingScale` pixels per point. Edges are
// anti-aliased, so the small dots keep their weight at any backing scale.
std::shared_ptr<const GridTexture> renderGridTexture(double tileWidth, double spacing, double backingScale);

} // namespace morvex
