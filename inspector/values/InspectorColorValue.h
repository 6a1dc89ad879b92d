#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// Hue, saturation and brightness (HSV), each 0 to 1, with alpha.
struct InspectorHSBColor {
    double hue = 0;
    double saturation = 0;
    double brightness = 0;
    double alpha = 1;
};

// An sRGB colour with alpha, read out of CSS text and written back as CSS.
// Components are finite; readers give 0 to 1 except for Display P3 colours,
// whose sRGB equivalents may lie outside.
struct InspectorColorValue {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const InspectorColorValue&) const = default;

    // "rgba(r, g, b, a)": components × 255 rounded, unclamped; alpha by
    // InspectorValue::number.
    std::string css() const;
    // Six upper-case hexadecimal digits of the clamped colour, no "#", no alpha.
    std::string hex() const;

    // The colour tokens of a CSS text, in order: rgb(…), rgba(…), color(…),
    // "#" with 3 to 8 hexadecimal digits, and "transparent". Named colours and
    // hsl() are not tokens.
    static std::vector<std::string> tokens(std::string_view text);
    // "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa", with or without "#".
    static std::optional<InspectorColorValue> parseHex(std::string_view text);
    // One colour token.
    static std::optional<InspectorColorValue> parse(std::string_view token);
    // The colour of a CSS value when all its readable colour tokens agree.
    static std::optional<InspectorColorValue> parseUniform(std::string_view text);

    InspectorHSBColor hsb() const;
    // Components clamped to 0 to 1 first.
    static InspectorColorValue fromHSB(const InspectorHSBColor& hsb);
    // Display P3 components converted to (extended) sRGB.
    static InspectorColorValue fromDisplayP3(double red, double green, double blue, double alpha);
};

} // namespace morvex
