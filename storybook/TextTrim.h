#pragma once

#include <string_view>

namespace morvex {

// The text without white space and line ends at either end.
inline std::string_view trimmedWhitespace(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace morvex
