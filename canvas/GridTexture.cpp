/*
 * Paints a square pixel tile in two steps: a flat opaque background over the whole buffer, then a
 * lattice of round dots blended into it. Each dot's centre and radius are converted from points to
 * pixels, and only the pixels in the box around it are sampled. The share of samples inside the
 * circle sets how far a pixel's grey moves towards the dots' grey.
 */
#include "canvas/GridTexture.h"

#include <algorithm>
#include <cmath>

namespace morvex {

std::shared_ptr<const GridTexture> renderGridTexture(double tileWidth, double spacing, double backingScale) {
    auto texture = std::make_shared<GridTexture>();
    int size = std::max(static_cast<int>(std::ceil(tileWidth * backingScale)), 1);
    texture->pixelSize = size;
    texture->rgba.resize(static_cast<std::size_t>(size) * size * 4);
    for (std::size_t offset = 0; offset < texture->rgba.size(); offset += 4) {
        auto* pixel = &texture->rgba[offset];
        pixel[0] = pixel[1] = pixel[2] = kGridBackgroundGrey;
        pixel[3] = 255;
    }
    // The small addition keeps a quotient that rounding left just under a whole number, such as
    // 2.9999999999, from losing a row and column of dots.
    int count = static_cast<int>(std::floor(tileWidth / spacing + 1e-9));
    // Taken from the rounded size, not from `backingScale`, so the dots spread evenly over the
    // whole tile: 25 points at 1.5 make 38 pixels, or 1.52 per point.
    double pixelsPerPoint = size / tileWidth;
    double radius = kGridDotDiameter * 0.5 * pixelsPerPoint;
    // Coverage by 4 × 4 samples per pixel, only in the box around each dot.
    constexpr int samples = 4;
    for (int j = 0; j < count; ++j) {
        for (int i = 0; i < count; ++i) {
            double cx = spacing * (i + 0.5) * pixelsPerPoint;
            double cy = spacing * (j + 0.5) * pixelsPerPoint;
            int x0 = std::max(static_cast<int>(std::floor(cx - radius)), 0);
            int x1 = std::min(static_cast<int>(std::ceil(cx + radius)), size - 1);
            int y0 = std::max(static_cast<int>(std::floor(cy - radius)), 0);
            int y1 = std::min(static_cast<int>(std::ceil(cy + radius)), size - 1);
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    int inside = 0;
                    for (int sy = 0; sy < samples; ++sy)
                        for (int sx = 0; sx < samples; ++sx) {
                            double px = x + (sx + 0.5) / samples - cx;
                            double py = y + (sy + 0.5) / samples - cy;
                            if (px * px + py * py <= radius * radius) ++inside;
                        }
                    if (!inside) continue;
                    double coverage = static_cast<double>(inside) / (samples * samples);
                    auto* pixel = &texture->rgba[(static_cast<std::size_t>(y) * size + x) * 4];
                    // With 8 of 16 samples inside, 41 + 15 × 0.5 = 48.5, which rounds to 49.
                    auto grey = static_cast<std::uint8_t>(
                        std::lround(kGridBackgroundGrey + (kGridDotGrey - kGridBackgroundGrey) * coverage));
                    // Where the boxes of two dots meet, the brighter value stays, whichever is
                    // drawn first.
                    pixel[0] = pixel[1] = pixel[2] = std::max(pixel[0], grey);
                }
            }
        }
    }
    return texture;
}

} // namespace morvex
