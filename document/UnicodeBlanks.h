#pragma once

#include <string_view>

namespace morvex {

// `text` without the blanks and line breaks of Unicode (the space
// separators, tab, the line and paragraph breaks) at either end: a name
// pasted from elsewhere often carries no-break or ideographic spaces there.
std::string_view trimmedBlanks(std::string_view text);

} // namespace morvex
