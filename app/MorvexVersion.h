#pragma once

#include <string_view>

namespace morvex {

// The version of this build, as the package and the release feed name it.
std::string_view morvexVersion();

} // namespace morvex
