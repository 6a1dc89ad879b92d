#pragma once

#include <cstddef>

namespace morvex {

// The pixel size of the private bitmap a still keeps of an image: the
// image's own size, shrunk with its shape kept until the longer side is at
// most the still's pixel limit, never enlarged. Sides are whole pixels,
// truncated, and never below one, so a sliver of an image stays visible.
struct StillBitmapSize {
    int width = 0;
    int height = 0;

    // A limit that is not positive and finite limits nothing.
    static StillBitmapSize fitting(int imageWidth, int imageHeight, double maximumPixelDimension);

    int longerSide() const { return width > height ? width : height; }
    // Of an 8-bit RGBA bitmap with rows packed: 4 × width bytes per row.
    std::size_t bytes() const;

    friend bool operator==(const StillBitmapSize&, const StillBitmapSize&) = default;
};

// Whether a pixel limit can be used at all.
bool isUsablePixelLimit(double limit);

} // namespace morvex
