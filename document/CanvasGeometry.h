#pragma once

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

} // namespace morvex
