/*
 * Converts between the text the inspector's fields hold and the numbers and CSS lengths behind it.
 * readNumber is the strict reader the other readers build on, and number is the one place a double
 * becomes text. dimension goes from CSS to field text by dropping a unit, and cssDimension goes
 * back by adding one. Both pass on text they can't read as a number, so "50%" survives either way.
 */
#include "inspector/values/InspectorValue.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace morvex::InspectorValue {

namespace {

bool isValueBlank(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' ||
           character == '\v' || character == '\f';
}

// Created once on first use and kept for the life of the process. With it the decimal separator
// stays a point, whatever locale the process has set.
locale_t cNumericLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

} // namespace

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isValueBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isValueBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<double> readNumber(std::string_view text) {
    // strtod skips leading blanks by itself, so they are refused here; a trailing blank fails the
    // end test below.
    if (text.empty() || text.size() > 512 || isValueBlank(text.front())) return std::nullopt;
    std::string owned(text); // strtod needs a terminated string
    char* end = nullptr;
    // strtod sets errno only on failure, so an old ERANGE would otherwise make a good number look
    // out of range.
    errno = 0;
    double value = strtod_l(owned.c_str(), &end, cNumericLocale());
    // The whole text must be used up: for "12px" `end` stops after the 2, and nothing is returned.
    // "1e999" overflows and is refused through ERANGE.
    if (end != owned.c_str() + owned.size() || errno == ERANGE) return std::nullopt;
    return value;
}

std::optional<double> readFiniteNumber(std::string_view text) {
    auto value = readNumber(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::string number(double value) {
    if (!std::isfinite(value)) return std::string(kMixed);
    // Without this, -0.004 would be written as "-0.00" and trimmed to "-0".
    if (std::fabs(value) < 0.005) value = 0;
    // The largest double has 309 digits before the point; with sign, point and two decimals that
    // makes 313 characters, so the buffer holds every finite value.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    std::string text(buffer, error == std::errc{} ? end : buffer);
    // Fixed notation always has a point, so trailing zeros stop at it.
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::array<std::string, 4> edges(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t index = 0;
    // Stops after a fifth piece, which is enough to know there are too many.
    while (index < text.size() && pieces.size() <= 4) {
        while (index < text.size() && isValueBlank(text[index]))
            ++index;
        std::size_t start = index;
        while (index < text.size() && !isValueBlank(text[index]))
            ++index;
        if (index > start) pieces.emplace_back(text.substr(start, index - start));
    }
    switch (pieces.size()) {
    case 1:
        return {pieces[0], pieces[0], pieces[0], pieces[0]};
    case 2:
        return {pieces[0], pieces[1], pieces[0], pieces[1]};
    case 3:
        // Three parts are top, both sides and bottom: "1px 2px 3px" gives 1px, 2px, 3px, 2px.
        return {pieces[0], pieces[1], pieces[2], pieces[1]};
    case 4:
        return {pieces[0], pieces[1], pieces[2], pieces[3]};
    default: {
        std::string mixed(kMixed);
        return {mixed, mixed, mixed, mixed};
    }
    }
}

std::string dimension(std::string_view text, std::string_view autoText) {
    if (text == kMixed) return std::string(text);
    if (text == "auto" || text == "normal" || text == "none") return std::string(autoText);
    std::string_view bare = text;
    if (bare.ends_with("px"))
        bare.remove_suffix(2);
    else if (bare.ends_with("deg"))
        bare.remove_suffix(3);
    if (auto value = readNumber(bare)) return number(*value);
    return std::string(text);
}

std::string uniform(const std::vector<std::string>& values) {
    if (values.empty()) return std::string(kMixed);
    for (const std::string& value : values)
        if (value != values.front()) return std::string(kMixed);
    return values.front();
}

std::string cssDimension(std::string_view text, std::string_view unit) {
    std::string_view typed = trimmed(text);
    if (typed.size() == 4) {
        std::string lower(typed);
        for (char& character : lower)
            character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
        if (lower == "auto") return "auto";
    }
    // With unit "px", "12" becomes "12px"; typed "12px" is no bare number and passes through, so
    // the unit isn't doubled.
    if (auto value = readFiniteNumber(typed)) return number(*value) + std::string(unit);
    return std::string(typed);
}

} // namespace morvex::InspectorValue
