#pragma once

#include <string>
#include <string_view>

namespace morvex {

// One literal word for a POSIX shell, whatever the text holds: wrapped in
// single quotes, each single quote inside closed, given in double quotes and
// reopened.
std::string shellQuoted(std::string_view text);

} // namespace morvex
