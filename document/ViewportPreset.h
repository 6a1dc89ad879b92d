#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvex {

// A screen size a story can be previewed at. A story stores only the id; the
// artboard takes the width and height as its size.
struct ViewportPreset {
    std::string id;
    std::string name;
    double width = 0;
    double height = 0;

    // The presets offered to users, in menu order.
    static std::span<const ViewportPreset> catalog();
    // Exact, case-sensitive match on the id.
    static std::optional<ViewportPreset> named(std::optional<std::string_view> id);

    friend bool operator==(const ViewportPreset&, const ViewportPreset&) = default;
};

} // namespace morvex
