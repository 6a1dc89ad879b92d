#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace morvex {

// One square tile of the dot grid as pixels: sRGB, 8 bits per channel,
// premultiplied RGBA in that byte order, rows top to bottom.
struct GridTexture {
    int pixelSize = 0;
    std::vector<std::uint8_t> rgba;
};

// The dots' grey: white 0.22, opaque.
inline constexpr std::uint8_t kGridDotGrey = 56;
// Dot diameter in points, at every zoom.
inline constexpr double kGridDotDiameter = 1.2;

// A tile `tileWidth` points across holding (tileWidth / spacing)² dots at the
// centres of their cells, at `backingScale` pixels per point. Edges are
// anti-aliased, so the small dots keep their weight at any backing scale.
std::shared_ptr<const GridTexture> renderGridTexture(double tileWidth, double spacing, double backingScale);

} // namespace morvex
