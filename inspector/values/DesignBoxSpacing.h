#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvex {

// The rules of a four-sided spacing shorthand ("padding", "margin") as two
// axis fields or four side fields. Sides are in CSS order: 0 top, 1 right,
// 2 bottom, 3 left.
namespace DesignBoxSpacing {

// Field text of one side; "Mixed" for a shorthand that does not read.
std::string sideText(std::string_view css, int side);
// Field text of sides that are edited together; "Mixed" when they differ.
std::string sidesText(std::string_view css, std::span<const int> sides);
// The four-value shorthand with `sides` set to the entry (a bare number in
// px); nothing while some side of the result would still be unreadable.
std::optional<std::string> withSides(std::string_view css, std::span<const int> sides,
                                     std::string_view entry);

} // namespace DesignBoxSpacing

} // namespace morvex
