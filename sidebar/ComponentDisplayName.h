#pragma once

#include <string>
#include <string_view>

namespace morvex {

// What a component row shows of a "/"-separated component title: its last
// non-empty segment, or the whole title when it has none ("/" stays "/").
std::string componentDisplayName(std::string_view title);

} // namespace morvex
