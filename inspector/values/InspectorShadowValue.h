#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// One plain CSS box shadow: two to four lengths in pixels, exactly one
// colour token and an optional "inset", in any order. Several shadows, named
// or hsl() colours and other lengths are not plain and read as nothing.
struct InspectorShadowValue {
    // Which number a field edits.
    enum class Component { x, y, blur, spread };

    double x = 0;
    double y = 0;
    double blur = 0;
    double spread = 0;
    // The colour exactly as it stood in the parsed text or as it was handed over.
    std::string color;
    bool inset = false;

    bool operator==(const InspectorShadowValue&) const = default;

    static std::optional<InspectorShadowValue> parse(std::string_view text);
    // All four lengths, then the colour: "inset 0px 4px 16px 0px rgba(0, 0, 0, 0.16)".
    std::string css() const;

    double component(Component component) const;
    // This shadow with one number replaced by the typed text, a bare number
    // (no unit); a negative blur becomes 0. Nothing when the text does not read.
    std::optional<InspectorShadowValue> replacing(Component component, std::string_view text) const;
};

} // namespace morvex
