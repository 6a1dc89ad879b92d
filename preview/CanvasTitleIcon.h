#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Gtk {
class Widget;
}

namespace morvex {

// The icon in an artboard's title bar: the symbol of the item's kind, with a
// second symbol beside it as a badge.
struct CanvasTitleIcon {
    // The primary icon's edge; a pair is two such squares `kPairGap` apart.
    static constexpr int kPointSize = 13;
    static constexpr int kPairSlot = 18;
    static constexpr int kPairGap = 2;

    // None for a symbol without an icon.
    static std::optional<std::string> iconName(std::string_view symbol);

    // A managed widget showing `symbol` alone, or `symbol` and `secondary` side
    // by side in a 38 × 18 pair; it takes the colour of the widget it sits in.
    // Null when `symbol` has no icon, so the caller shows none; an unknown
    // `secondary` leaves the primary alone.
    static Gtk::Widget* image(std::string_view symbol, std::optional<std::string_view> secondary,
                              const std::optional<std::string>& description);
};

} // namespace morvex
