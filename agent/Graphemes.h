#pragma once

#include <cstddef>
#include <limits>
#include <string_view>
#include <vector>

namespace morvex {

// The user-perceived characters (extended grapheme clusters) of UTF-8 text,
// at most `limit` of them, as views into `text`.
std::vector<std::string_view> graphemeClusters(std::string_view text,
                                               std::size_t limit = std::numeric_limits<std::size_t>::max());

} // namespace morvex
