/*
 * Finds colour tokens in CSS text, reads them into sRGB components and writes them back as rgba()
 * or hexadecimal digits, with conversions to and from HSB. tokens cuts the text, parse reads one
 * token and hands "#" forms to parseHex and Display P3 to fromDisplayP3, and parseUniform joins
 * the two steps. Channels are clamped while being read, but the Display P3 conversion comes after
 * that and may leave the 0 to 1 range. No function changes an existing colour.
 */
#include "inspector/values/InspectorColorValue.h"

#include "inspector/values/InspectorValue.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace morvex {

namespace {

// Colour values are short; longer texts are not scanned at all.
constexpr std::size_t kMaxColorTextLength = 64 * 1024;

bool isColorWordCharacter(char character) {
    return std::isalnum(static_cast<unsigned char>(character)) || character == '_';
}

bool isHexDigitCharacter(char character) {
    return std::isxdigit(static_cast<unsigned char>(character));
}

char lowerAscii(char character) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
}

std::string lowercased(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
    return lower;
}

// Only the text is folded, so `prefix` must already be lower case. `at` must not lie beyond the
// end, or the subtraction would wrap around.
bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t index = 0; index < prefix.size(); ++index)
        if (lowerAscii(text[at + index]) != prefix[index]) return false;
    return true;
}

// Length of a colour function token at `at`: rgb(, rgba( or color( up to the
// first ")"; 0 when there is none.
std::size_t colorFunctionTokenLength(std::string_view text, std::size_t at) {
    // The length includes the opening parenthesis: 5 for "rgba(", 4 for "rgb(" and 6 for "color(".
    // The last two are told apart by their fourth character.
    std::size_t nameLength = 0;
    if (startsWithIgnoringCase(text, at, "rgba("))
        nameLength = 5;
    else if (startsWithIgnoringCase(text, at, "rgb(") || startsWithIgnoringCase(text, at, "color("))
        nameLength = text[at + 3] == '(' ? 4 : 6;
    if (nameLength == 0) return 0;
    std::size_t close = text.find(')', at + nameLength);
    return close == std::string_view::npos ? 0 : close + 1 - at;
}

std::size_t hexTokenLength(std::string_view text, std::size_t at) {
    if (text[at] != '#') return 0;
    std::size_t end = at + 1;
    while (end < text.size() && isHexDigitCharacter(text[end]))
        ++end;
    // The whole run is counted first, so nine digits make no token at all rather than a token of
    // the first eight. Runs of five or seven pass here, but parseHex refuses them.
    std::size_t digits = end - at - 1;
    // The digits must end at a word boundary.
    if (digits < 3 || digits > 8 || (end < text.size() && isColorWordCharacter(text[end]))) return 0;
    return end - at;
}

std::size_t transparentTokenLength(std::string_view text, std::size_t at) {
    constexpr std::string_view word = "transparent";
    // Both ends need a word boundary: "nontransparent" holds no token.
    if (at > 0 && isColorWordCharacter(text[at - 1])) return 0;
    if (!startsWithIgnoringCase(text, at, word)) return 0;
    std::size_t end = at + word.size();
    if (end < text.size() && isColorWordCharacter(text[end])) return 0;
    return word.size();
}

// Does not clamp; a caller that needs a byte must do so first, as hex() does. Halves round away
// from zero: 0.5 gives 127.5 and so 128.
int roundedChannel(double component) {
    return static_cast<int>(std::round(component * 255));
}

// NaN is caught first because std::clamp would hand it back; infinities end at 0 or 1.
double clampedUnit(double value) {
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

// Runs of separators give no empty pieces: "255, 0 0 / 50%" becomes "255", "0", "0" and "50%". The
// loop goes one step past the end to add the last piece.
std::vector<std::string_view> colorArguments(std::string_view inner) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    auto isSeparator = [](char character) {
        return character == ',' || character == '/' || character == ' ' || character == '\t' ||
               character == '\n' || character == '\r' || character == '\v' || character == '\f';
    };
    for (std::size_t index = 0; index <= inner.size(); ++index) {
        if (index == inner.size() || isSeparator(inner[index])) {
            if (index > start) pieces.push_back(inner.substr(start, index - start));
            start = index + 1;
        }
    }
    return pieces;
}

// Gives the bare number, 50 for "50%"; the caller looks at the piece's ending to choose the scale.
std::optional<double> readColorNumber(std::string_view piece) {
    std::string withoutPercent;
    for (char character : piece)
        if (character != '%') withoutPercent += character;
    return InspectorValue::readNumber(withoutPercent);
}

// The curve runs on the magnitude and the sign is put back, so negative components from
// fromDisplayP3 survive; std::pow of a negative base would give NaN here.
double srgbEncode(double linear) {
    double magnitude = std::fabs(linear);
    double encoded =
        magnitude <= 0.0031308 ? magnitude * 12.92 : 1.055 * std::pow(magnitude, 1 / 2.4) - 0.055;
    return std::copysign(encoded, linear);
}

// The inverse of srgbEncode; an encoded 0.5 is about 0.214 in linear light.
double srgbDecode(double encoded) {
    double magnitude = std::fabs(encoded);
    double linear = magnitude <= 0.04045 ? magnitude / 12.92 : std::pow((magnitude + 0.055) / 1.055, 2.4);
    return std::copysign(linear, encoded);
}

} // namespace

std::string InspectorColorValue::css() const {
    return "rgba(" + std::to_string(roundedChannel(red)) + ", " + std::to_string(roundedChannel(green)) +
           ", " + std::to_string(roundedChannel(blue)) + ", " + InspectorValue::number(alpha) + ")";
}

std::string InspectorColorValue::hex() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Clamping keeps each channel within 0 to 255 and so both digit indexes inside the table: 0.5
    // becomes 128, written "80".
    for (double component : {red, green, blue}) {
        int channel = roundedChannel(clampedUnit(component));
        text += kDigits[channel / 16];
        text += kDigits[channel % 16];
    }
    return text;
}

std::vector<std::string> InspectorColorValue::tokens(std::string_view text) {
    std::vector<std::string> found;
    if (text.size() > kMaxColorTextLength) return found;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = colorFunctionTokenLength(text, at);
        if (length == 0) length = hexTokenLength(text, at);
        if (length == 0) length = transparentTokenLength(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        found.emplace_back(text.substr(at, length));
        // Steps over the whole token, so nothing inside a function's parentheses is found again as
        // a token of its own.
        at += length;
    }
    return found;
}

std::optional<InspectorColorValue> InspectorColorValue::parseHex(std::string_view text) {
    text = InspectorValue::trimmed(text);
    while (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '#')
        text.remove_suffix(1);
    if (text.size() != 3 && text.size() != 4 && text.size() != 6 && text.size() != 8) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), isHexDigitCharacter)) return std::nullopt;
    // Short forms double each digit: "#f80" becomes "ff8800", which gives 1, 136/255 and 0.
    std::string digits;
    if (text.size() <= 4)
        for (char digit : text)
            digits.append(2, digit);
    else
        digits = text;
    // Alpha starts at 1 and keeps it when there are only three pairs. std::stoi cannot throw
    // because each character was checked to be a hexadecimal digit.
    std::array<double, 4> components{0, 0, 0, 1};
    for (std::size_t pair = 0; pair * 2 < digits.size(); ++pair)
        components[pair] = std::stoi(digits.substr(pair * 2, 2), nullptr, 16) / 255.0;
    return InspectorColorValue{components[0], components[1], components[2], components[3]};
}

std::optional<InspectorColorValue> InspectorColorValue::parse(std::string_view token) {
    if (token.size() > kMaxColorTextLength) return std::nullopt;
    std::string lower = lowercased(token);
    if (lower == "transparent") return InspectorColorValue{0, 0, 0, 0};
    if (token.starts_with('#')) return parseHex(token);
    bool colorFunction = lower.starts_with("color(");
    if (!colorFunction && !lower.starts_with("rgb")) return std::nullopt;
    std::size_t open = token.find('(');
    std::size_t close = token.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    auto pieces = colorArguments(token.substr(open + 1, close - open - 1));
    std::string space = "rgb";
    // The first argument of color() names the space and is taken off the list, so both notations
    // go on with three or four numbers.
    if (colorFunction && !pieces.empty()) {
        space = std::string(pieces.front());
        pieces.erase(pieces.begin());
    }
    if (pieces.size() != 3 && pieces.size() != 4) return std::nullopt;
    std::array<double, 3> channels{};
    for (std::size_t index = 0; index < 3; ++index) {
        auto value = readColorNumber(pieces[index]);
        if (!value) return std::nullopt;
        // Each piece has its own scale: percentages divide by 100, color() numbers are already 0
        // to 1, and rgb() numbers divide by 255. In "rgb(50% 128 0)" the red is 0.5 and the green
        // 128/255.
        double divisor = pieces[index].ends_with('%') ? 100 : colorFunction ? 1 : 255;
        channels[index] = clampedUnit(*value / divisor);
    }
    double alpha = 1;
    // An alpha that cannot be read leaves the colour opaque, whereas an unreadable channel refuses
    // the whole token.
    if (pieces.size() == 4) {
        if (auto value = readColorNumber(pieces[3]))
            alpha = clampedUnit(pieces[3].ends_with('%') ? *value / 100 : *value);
    }
    if (space == "display-p3") return fromDisplayP3(channels[0], channels[1], channels[2], alpha);
    return InspectorColorValue{channels[0], channels[1], channels[2], alpha};
}

// Tokens that parse refuses are skipped, and the rest must match exactly, alpha included. "#fff"
// and "rgb(255, 255, 255)" agree because both divide 255 by 255. Without any readable token the
// result is none.
std::optional<InspectorColorValue> InspectorColorValue::parseUniform(std::string_view text) {
    std::optional<InspectorColorValue> first;
    for (const std::string& token : tokens(text)) {
        auto color = parse(token);
        if (!color) continue;
        if (!first)
            first = color;
        else if (*color != *first)
            return std::nullopt;
    }
    return first;
}

InspectorHSBColor InspectorColorValue::hsb() const {
    double r = clampedUnit(red), g = clampedUnit(green), b = clampedUnit(blue);
    double maximum = std::max({r, g, b});
    double minimum = std::min({r, g, b});
    double chroma = maximum - minimum;
    double hue = 0;
    // A grey has no chroma; its hue stays 0 and the divisions by zero are avoided.
    if (chroma > 0) {
        if (maximum == r)
            hue = std::fmod((g - b) / chroma, 6.0);
        else if (maximum == g)
            hue = (b - r) / chroma + 2;
        else
            hue = (r - g) / chroma + 4;
        // The hue was counted in sixths of the circle and can be negative when red is largest: (1,
        // 0, 0.5) gives -0.5, then about -0.083, and wraps to about 0.917.
        hue /= 6;
        if (hue < 0) hue += 1;
    }
    return {hue, maximum > 0 ? chroma / maximum : 0, maximum, clampedUnit(alpha)};
}

InspectorColorValue InspectorColorValue::fromHSB(const InspectorHSBColor& hsb) {
    double hue = clampedUnit(hsb.hue), saturation = clampedUnit(hsb.saturation);
    double brightness = clampedUnit(hsb.brightness);
    // Hue 1 is the same red as hue 0. Left as sector 6 it would reach the default case and turn a
    // saturated red into magenta.
    double sector = hue >= 1 ? 0 : hue * 6;
    int index = static_cast<int>(std::floor(sector));
    double fraction = sector - index;
    // Within a sector p is the lowest channel, q falls and t rises. Hue 0.25 at full saturation
    // and brightness lies halfway through sector 1, so q is 0.5 and the colour is (0.5, 1, 0).
    double p = brightness * (1 - saturation);
    double q = brightness * (1 - saturation * fraction);
    double t = brightness * (1 - saturation * (1 - fraction));
    double alpha = clampedUnit(hsb.alpha);
    switch (index) {
    case 0:
        return {brightness, t, p, alpha};
    case 1:
        return {q, brightness, p, alpha};
    case 2:
        return {p, brightness, t, alpha};
    case 3:
        return {p, q, brightness, alpha};
    case 4:
        return {t, p, brightness, alpha};
    default:
        return {brightness, p, q, alpha};
    }
}

InspectorColorValue InspectorColorValue::fromDisplayP3(double red, double green, double blue, double alpha) {
    // Both spaces share the sRGB transfer curve and the D65 white; only the
    // primaries differ, so the conversion is one matrix on linear light.
    double r = srgbDecode(red), g = srgbDecode(green), b = srgbDecode(blue);
    // The factors of each row add up to 1, so white and greys keep their values. Pure P3 green
    // comes out with negative red and blue and green above 1, which css() writes as -130, 260 and
    // -79.
    double linearRed = 1.2249401763 * r - 0.2249401763 * g + 0.0 * b;
    double linearGreen = -0.0420569547 * r + 1.0420569547 * g + 0.0 * b;
    double linearBlue = -0.0196375546 * r - 0.0786360456 * g + 1.0982736002 * b;
    return {srgbEncode(linearRed), srgbEncode(linearGreen), srgbEncode(linearBlue), alpha};
}

} // namespace morvex
