/*
 * Keeps the presets in one fixed table and finds one by walking it from the top, so the first
 * match would win if two shared an id.
 */
#include "document/ViewportPreset.h"

#include <array>

namespace morvex {

std::span<const ViewportPreset> ViewportPreset::catalog() {
    static const std::array<ViewportPreset, 5> presets{{
        {"desktop", "Desktop", 1200, 800},
        {"laptop", "Laptop", 1024, 768},
        {"tablet", "Tablet", 768, 1024},
        {"mobile", "Mobile", 375, 812},
        {"mobile-sm", "Mobile SM", 320, 568},
    }};
    // The table is static, so the span stays valid after the call.
    return presets;
}

std::optional<ViewportPreset> ViewportPreset::named(std::optional<std::string_view> id) {
    if (!id) return std::nullopt;
    for (const auto& preset : catalog())
        if (preset.id == *id) return preset;
    return std::nullopt;
}

} // namespace morvex
