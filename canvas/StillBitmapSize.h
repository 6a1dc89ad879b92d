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

// The longer side of the copy a still draws on screen in place of its
// bitmap: a bitmap more than twice the size it shows at would cost the
// renderer its full size in memory and time for every still drawn. Sizes
// come in powers of two (at least 32), so a copy is made again only when
// the zoom changes it by half or double. 0: draw the bitmap itself.
int stillDisplaySide(int bitmapLongerSide, double shownLongerSidePixels);

} // namespace morvex
