#pragma once

#include "inspector/values/InspectorColorValue.h"
#include "platform/Uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

struct InspectorGradientStop {
    InspectorColorValue color;
    // Percent along the gradient, 0 to 100.
    double position = 0;
    // Fresh for every stop read; never written to CSS.
    Uuid id = Uuid::random();

    bool operator==(const InspectorGradientStop&) const = default;
};

// A CSS gradient as the inspector edits it: a linear gradient with an angle
// in degrees, a side keyword or no angle, or a centred circular radial one,
// every stop one colour token and a percentage. Other forms read as nothing.
struct InspectorGradient {
    // "linear" or "radial".
    std::string type;
    // Degrees, 0 pointing up, 90 to the right; 180 for radial gradients.
    double angle = 180;
    std::vector<InspectorGradientStop> stops;

    // Stops sorted by position (stable) and clamped to 0 to 100; "radial"
    // writes a radial gradient, anything else a linear one.
    static std::string css(std::string_view type, double angle,
                           const std::vector<InspectorGradientStop>& stops);
    static std::optional<InspectorGradient> parse(std::string_view text);
    // Cuts at the commas outside parentheses; the rest is always a last piece.
    static std::vector<std::string> split(std::string_view text);
};

// Geometry of the stop strip, in points along a strip `width` wide.
namespace GradientStripGeometry {
inline constexpr double kHeight = 26;
inline constexpr double kHandleDiameter = 14;
// Taps closer than this (in percent) to a stop add nothing.
inline constexpr double kAddDistance = 4;

// Centre of a stop's handle, kept inside the strip.
double handleCenterX(double position, double width);
// Position in percent of a point of the strip.
double positionAt(double x, double width);
// Where a handle dragged from `start` by `translationX` points lies.
double draggedPosition(double start, double translationX, double width);
// The position a tap at `x` adds a stop at, or nothing when a stop is near.
std::optional<double> addedPosition(double x, double width, const std::vector<InspectorGradientStop>& stops);
} // namespace GradientStripGeometry

} // namespace morvex
