#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The symbols of items, notices and buttons, by the names the canvas uses,
// as icons of the desktop's symbolic icon theme.
struct CanvasTitleIcon {
    // None for a symbol without an icon.
    static std::optional<std::string> iconName(std::string_view symbol);
};

} // namespace morvex
