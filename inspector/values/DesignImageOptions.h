#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvex {

// What the image controls show of the one selected picture.
namespace DesignImageOptions {

// A data address or a copy in the frame-asset store travels with the
// document; any other address (the web, a repository file) is linked.
bool isStoredWithDocument(std::string_view source);

// (object-fit value, title) pairs of the Fit menu.
const std::vector<std::pair<std::string, std::string>>& fitOptions();

// The focal point shown when the page reports no object-position.
inline constexpr std::string_view kDefaultPosition = "50% 50%";

} // namespace DesignImageOptions

} // namespace morvex
