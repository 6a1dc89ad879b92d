#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvex {

// One symbol, by the name the code uses for it, and the icon of the desktop's
// symbolic icon theme that stands for it.
struct SymbolIcon {
    std::string_view symbol;
    std::string_view icon;
};

// Every symbol the application shows, in one table, so that the canvas, the
// previews and the sidebars draw the same thing for the same name.
std::span<const SymbolIcon> symbolIcons();

// None for a symbol the table does not know: the caller shows no icon rather
// than a placeholder.
std::optional<std::string> symbolIconName(std::string_view symbol);

} // namespace morvex
