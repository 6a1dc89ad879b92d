/*
 * Converts control values between JSON and the property text that stores them, which is
 * kTypedPrefix followed by JSON. typed() reads that form; the encode functions check their own
 * kind of input and all end in encode(), which adds the prefix and enforces the final size limit.
 */
#include "storybook/StoryControlValue.h"

#include "platform/JsonWriter.h"
#include "storybook/CssColourText.h"
#include "storybook/StoryControls.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace morvex {

std::map<std::string, nlohmann::json> StoryControlValue::typed(const StringMap& values) {
    std::map<std::string, nlohmann::json> out;
    for (const auto& [key, value] : values) {
        // Properties without the prefix are left out of the result, and so are those whose JSON
        // does not parse; neither is reported as an error.
        if (!value.starts_with(kTypedPrefix)) continue;
        if (auto parsed = parseJson(std::string_view(value).substr(kTypedPrefix.size())))
            out.emplace(key, std::move(*parsed));
    }
    return out;
}

Result<std::string> StoryControlValue::encode(const nlohmann::json& value) {
    auto text = controlJsonText(value);
    if (!text)
        return fail("This value cannot be stored: it is not a finite number or valid text.", "invalidValue");
    // The limit covers the stored form, so the prefix and the JSON's quotes and escapes count too.
    if (text->size() + kTypedPrefix.size() > kMaxEncodedBytes)
        return fail("This value is too long to store in a property.", "valueTooLong");
    return std::string(kTypedPrefix) + *text;
}

std::optional<double> StoryControlValue::readNumber(std::string_view text) {
    if (text.empty() || text.size() > 512) return std::nullopt;
    // strtod_l needs text that ends in NUL, which a view does not promise.
    std::string owned(text);
    // A fixed C locale keeps "." as the decimal point; under a locale with a decimal comma, "1.5"
    // would stop after the "1". It is created once and kept for later calls.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    double number = strtod_l(owned.c_str(), &end, cLocale);
    // strtod skips leading blanks; a typed number must start with its sign or digit.
    if (std::isspace(static_cast<unsigned char>(owned.front()))) return std::nullopt;
    // The whole text must be consumed: "12px" stops after the "2" and is refused.
    if (end != owned.c_str() + owned.size() || end == owned.c_str()) return std::nullopt;
    return number;
}

Result<std::string> StoryControlValue::encodeNumber(std::string_view text) {
    auto number = readNumber(text);
    if (!number) return fail("Enter a number.", "notANumber");
    // strtod also accepts "inf" and "nan" and turns "1e999" into infinity, so readNumber() can
    // return these and they have to be refused here.
    if (!std::isfinite(*number)) return fail("Enter a finite number.", "notANumber");
    return encode(nlohmann::json(*number));
}

Result<std::string> StoryControlValue::encodeText(std::string_view text) {
    // Refuses oversized text before it is copied; text just under the limit can still fail in
    // encode() once quotes and prefix are added.
    if (text.size() > kMaxEncodedBytes)
        return fail("This value is too long to store in a property.", "valueTooLong");
    return encode(nlohmann::json(std::string(text)));
}

Result<std::string> StoryControlValue::encodeColour(std::string_view text) {
    if (!isCssColourText(text))
        return fail("Enter a CSS colour, such as #1e90ff or rgb(30 144 255).", "notAColour");
    return encodeText(text);
}

} // namespace morvex
