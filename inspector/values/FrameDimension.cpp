/*
 * Reads a typed frame size through StoryControlValue::readNumber, refuses infinities and NaN, and
 * raises small numbers to the floor of their dimension, with no upper limit.
 */
#include "inspector/values/FrameDimension.h"

#include "storybook/StoryControlValue.h"

#include <algorithm>
#include <cmath>

namespace morvex::FrameDimension {

std::optional<double> parse(std::string_view text) {
    auto number = StoryControlValue::readNumber(text);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

std::optional<double> width(std::string_view text) {
    auto number = parse(text);
    if (!number) return std::nullopt;
    // Typing 80 gives 120, and so does a negative number.
    return std::max(*number, kMinWidth);
}

std::optional<double> height(std::string_view text) {
    auto number = parse(text);
    if (!number) return std::nullopt;
    return std::max(*number, kMinHeight);
}

} // namespace morvex::FrameDimension
