#pragma once

#include <optional>
#include <string_view>

namespace morvex {

// A frame size typed into the inspector's W and H fields.
namespace FrameDimension {

// Frames smaller than this cannot show a story's chrome usefully.
constexpr double kMinWidth = 120;
constexpr double kMinHeight = 100;

// The whole text as a finite number, read with a point as the decimal
// separator whatever this computer's language; none for anything else.
std::optional<double> parse(std::string_view text);

// The size a typed value gives: the number raised to the floor of its
// dimension; none when the text is no finite number.
std::optional<double> width(std::string_view text);
std::optional<double> height(std::string_view text);

} // namespace FrameDimension

} // namespace morvex
