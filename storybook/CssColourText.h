#pragma once

#include <string_view>

namespace morvex {

// Whether the text is a CSS colour a stylesheet would take: a hex colour of
// 3, 4, 6 or 8 digits, a colour function (rgb(), hsl(), oklch(), …) with
// plain numeric arguments, or a named colour. Case does not matter.
bool isCssColourText(std::string_view text);

} // namespace morvex
