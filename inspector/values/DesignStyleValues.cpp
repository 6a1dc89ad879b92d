/*
 * Converts opacity, scale and corner radius between the page's CSS values and what the panel's
 * fields and slider use. Each pair of functions works in opposite directions, and an entry that
 * cannot be used yields nothing, so the caller has no value to write.
 */
#include "inspector/values/DesignStyleValues.h"

#include "inspector/values/InspectorValue.h"

#include <algorithm>
#include <cmath>

namespace morvex::DesignStyleValues {

namespace {

constexpr double kRadiusSliderMax = 100;

// An entry in percent: every "%" dropped, then the whole rest as a finite number.
std::optional<double> styleValuePercentEntry(std::string_view entry) {
    std::string digits;
    for (char c : entry)
        if (c != '%') digits += c;
    return InspectorValue::readFiniteNumber(InspectorValue::trimmed(digits));
}

} // namespace

std::string opacityPercent(std::optional<std::string_view> opacity) {
    // An absent opacity reads as "1" and shows 100; "0.5" shows 50.
    auto fraction = InspectorValue::readNumber(opacity.value_or("1"));
    if (!fraction) return std::string(InspectorValue::kMixed);
    return InspectorValue::number(*fraction * 100);
}

std::optional<std::string> opacityFromPercent(std::string_view entry) {
    auto percent = styleValuePercentEntry(entry);
    if (!percent) return std::nullopt;
    // Out-of-range entries are pulled in, not refused: "150%" gives 1, and "35" gives 0.35.
    return InspectorValue::number(std::clamp(*percent, 0.0, 100.0) / 100);
}

std::string scalePercent(std::optional<std::string_view> scale) {
    std::string_view text = scale.value_or("none");
    // "none" is no number, so it needs its own answer ahead of the parsing below.
    if (text == "none") return "100";
    auto factor = InspectorValue::readNumber(text);
    if (!factor) return std::string(InspectorValue::kMixed);
    return InspectorValue::number(*factor * 100);
}

std::optional<std::string> scaleFromPercent(std::string_view entry) {
    auto percent = styleValuePercentEntry(entry);
    // Unlike opacity, zero and negative entries are refused rather than clamped; "125%" gives
    // 1.25.
    if (!percent || *percent <= 0) return std::nullopt;
    return InspectorValue::number(*percent / 100);
}

double radiusSliderPosition(std::string_view fieldText) {
    auto radius = InspectorValue::readFiniteNumber(fieldText);
    if (!radius) return 0;
    // Only the slider's position is limited: a radius of 140 puts it at 100, and the field's text
    // is not changed.
    return std::clamp(*radius, 0.0, kRadiusSliderMax);
}

std::string radiusFromSlider(double value) {
    // 12.5 from the slider becomes "13px".
    return InspectorValue::number(std::round(value)) + "px";
}

} // namespace morvex::DesignStyleValues
