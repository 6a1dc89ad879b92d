#pragma once

#include "agent/InspectorOption.h"
#include "design/FontCatalog.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// How the font picker turns a CSS font-family value into what it shows and
// back. `catalog` is the application's bundled fonts, in catalogue order.
namespace FontFamilies {

using fonts::BundledFont;

inline constexpr std::string_view kSystemID = "system-ui";
inline constexpr std::string_view kSystemTitle = "System";

// Drops families whose names begin with "." and sorts the rest as file
// managers sort names: ignoring case, digit runs by value; stable.
std::vector<std::string> sortedInstalled(std::vector<std::string> families);

// The first family of the value without quotes, or "System" for the system font.
std::string currentFamily(std::string_view value);

// The id of the option standing for `value`.
std::string selectedID(std::string_view value, const std::vector<BundledFont>& catalog);

// System, then catalogue fonts, then installed families not in the catalogue.
std::vector<InspectorOption> options(const std::vector<std::string>& installed,
                                     const std::vector<BundledFont>& catalog);

} // namespace FontFamilies

} // namespace morvex
