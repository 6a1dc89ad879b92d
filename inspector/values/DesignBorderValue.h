#pragma once

#include "document/CanvasRecords.h"

#include <string>
#include <string_view>

namespace morvex {

// Which CSS properties the border editor reads and writes for the side the
// person chose: "all", "top", "right", "bottom" or "left".
namespace DesignBorderValue {

// "width", "color" or "style" as the property of that side:
// "border-width" for all sides, "border-top-width" for the top.
std::string key(std::string_view side, std::string_view property);

// The text to show for that side: the reported value ("Mixed" when the page
// reported none); for all sides the width and style are the common value of
// the four sides or "Mixed", the colour the reported text whole.
std::string shown(const StringMap& styles, std::string_view side, std::string_view property);

} // namespace DesignBorderValue

} // namespace morvex
