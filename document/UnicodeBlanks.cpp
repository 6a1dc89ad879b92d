/*
 * Trims by comparing each end of the text with a table of whole UTF-8 sequences and cutting off a
 * match until none is left.
 */
#include "document/UnicodeBlanks.h"

#include <array>
#include <cstddef>

namespace morvex {

namespace {

// The blanks and line breaks of Unicode, as UTF-8.
// clang-format off
constexpr std::array<std::string_view, 25> kBlanks = {
    " ", "\t", "\n", "\v", "\f", "\r", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
// clang-format on

} // namespace

std::string_view trimmedBlanks(std::string_view text) {
    // Gives the byte length of the blank that matched, or 0, which ends the loop: a no-break space
    // before a tab takes off 2 bytes, then 1.
    auto blankAt = [&](auto matches) {
        for (auto blank : kBlanks)
            if (matches(blank)) return blank.size();
        return std::size_t{0};
    };
    while (auto n = blankAt([&](std::string_view b) { return text.starts_with(b); }))
        text.remove_prefix(n);
    while (auto n = blankAt([&](std::string_view b) { return text.ends_with(b); }))
        text.remove_suffix(n);
    return text;
}

} // namespace morvex
