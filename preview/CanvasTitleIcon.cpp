#include "preview/CanvasTitleIcon.h"

#include <array>
#include <utility>

namespace morvex {

std::optional<std::string> CanvasTitleIcon::iconName(std::string_view symbol) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kIcons = {{
        {"textformat", "format-text-plaintext-symbolic"},
        {"square", "checkbox-symbolic"},
        {"photo", "image-x-generic-symbolic"},
        {"circle.grid.cross", "view-app-grid-symbolic"},
        {"square.dashed", "checkbox-mixed-symbolic"},
        {"viewfinder", "view-fullscreen-symbolic"},
        {"wifi.slash", "network-offline-symbolic"},
        {"clock", "preferences-system-time-symbolic"},
        {"arrow.triangle.2.circlepath", "view-refresh-symbolic"},
        {"link", "insert-link-symbolic"},
        {"checkmark", "object-select-symbolic"},
        {"play.fill", "media-playback-start-symbolic"},
        {"stop.fill", "media-playback-stop-symbolic"},
        {"questionmark.circle", "help-about-symbolic"},
    }};
    for (const auto& [name, icon] : kIcons)
        if (name == symbol) return std::string(icon);
    return std::nullopt;
}

} // namespace morvex
