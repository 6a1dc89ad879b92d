#pragma once

#include <algorithm>
#include <cmath>

namespace morvex {

// Plain canvas values in points; y grows upward.
struct CanvasPoint {
    double x = 0;
    double y = 0;

    bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }

    friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

// `x` and `y` name the corner with the smallest coordinates.
struct CanvasRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

// The size a story's preview measured for its content, in points.
struct CanvasSize {
    double width = 0;
    double height = 0;

    bool isFinite() const { return std::isfinite(width) && std::isfinite(height); }
    friend bool operator==(const CanvasSize&, const CanvasSize&) = default;
};

// The sides an item may have, in points. Larger ones (a file saying 4 GiB
// tall) cannot be laid out or drawn: the views that show an item work in
// whole pixels and the renderer in textures of bounded size.
inline constexpr double kSmallestItemSide = 1;
inline constexpr double kLargestItemSide = 32768;

// A side set by an edit, held within what an item may have; NaN becomes the
// smallest.
inline double clampedItemSide(double side) {
    if (!(side >= kSmallestItemSide)) return kSmallestItemSide;
    return std::min(side, kLargestItemSide);
}

// A side read from a file or a peer: only its size is bounded, so that what
// a document holds within the bounds (a third of a point, even a negative
// side) reads back exactly as it was written.
inline double boundedItemSide(double side) {
    if (std::isnan(side)) return kSmallestItemSide;
    return std::clamp(side, -kLargestItemSide, kLargestItemSide);
}

// How far from the canvas origin an item's frame may lie, on either axis.
// The renderers place what they draw in floats, and the software one in
// fixed point with 24 bits before the point: at the largest zoom, the two
// farthest points of this range, an item's side beyond them and a view's
// width between them still lie within that (see kLargestViewCoordinate).
// Further out (1e308, a 64-bit integer's end) the renderer ended the program.
inline constexpr double kLargestCoordinate = 1'000'000;

// A coordinate of an item's frame held within reach of the canvas; NaN
// becomes the origin. Everything within the range stays exactly as it was.
inline double drawableCoordinate(double value) {
    if (std::isnan(value)) return 0;
    return std::clamp(value, -kLargestCoordinate, kLargestCoordinate);
}

// A frame held where the canvas can draw it, by whichever road it came: its
// corner within reach, its sides bounded as a stored side is.
inline CanvasRect drawableFrame(const CanvasRect& frame) {
    return {drawableCoordinate(frame.x), drawableCoordinate(frame.y), boundedItemSide(frame.width),
            boundedItemSide(frame.height)};
}

// A frame with NaN or infinity could never be saved, so no such frame may
// reach a document.
inline bool isFinite(const CanvasRect& rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
           std::isfinite(rect.height);
}

// The same area with a non-negative width and height.
inline CanvasRect standardized(CanvasRect rect) {
    if (rect.width < 0) {
        rect.x += rect.width;
        rect.width = -rect.width;
    }
    if (rect.height < 0) {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    return rect;
}

} // namespace morvex
