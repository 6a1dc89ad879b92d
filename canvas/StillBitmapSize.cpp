/*
 * Works out whole-pixel sizes for a still's bitmap and for the smaller copy drawn in its place.
 */
#include "canvas/StillBitmapSize.h"

#include <algorithm>
#include <cmath>

namespace morvex {

StillBitmapSize StillBitmapSize::fitting(int imageWidth, int imageHeight, double maximumPixelDimension) {
    int longer = std::max({imageWidth, imageHeight, 1});
    auto side = [&](int pixels) {
        if (!isUsablePixelLimit(maximumPixelDimension) || longer <= maximumPixelDimension)
            return std::max(pixels, 1);
        // Multiplying before dividing keeps whole results whole: 4000 at a
        // limit of 640 is 640, where 4000 × 0.16 would truncate to 639.
        double shrunk = static_cast<double>(pixels) * maximumPixelDimension / longer;
        return std::max(static_cast<int>(shrunk), 1);
    };
    return {side(imageWidth), side(imageHeight)};
}

std::size_t StillBitmapSize::bytes() const {
    return static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height);
}

bool isUsablePixelLimit(double limit) {
    return std::isfinite(limit) && limit > 0;
}

int stillDisplaySide(int bitmapLongerSide, double shownLongerSidePixels) {
    constexpr int kSmallestDisplaySide = 32;
    // Written as a negated comparison so that NaN also ends here.
    if (!(shownLongerSidePixels > 0) || bitmapLongerSide <= 2 * shownLongerSidePixels) return 0;
    // A 4000 pixel bitmap shown at 300 doubles from 32 to 512.
    int side = kSmallestDisplaySide;
    while (side < shownLongerSidePixels)
        side *= 2;
    // Past 32, `side` is under twice the shown size and so below the bitmap; only the minimum of
    // 32 can reach a tiny bitmap's side.
    return side < bitmapLongerSide ? side : 0;
}

} // namespace morvex
