#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Style values the properties panel shows in another form than the page
// reports them: opacity and scale as percentages, the corner radius slider.
namespace DesignStyleValues {

// "opacity" (absent: "1") in percent; "Mixed" when it is not a number.
std::string opacityPercent(std::optional<std::string_view> opacity);
// The "opacity" fraction of a percent entry ("%" allowed), clamped to 0…1;
// nothing for an entry that is not a number.
std::optional<std::string> opacityFromPercent(std::string_view entry);

// "scale" (absent: "none") in percent: "none" is 100, a single factor times
// 100, anything else (two factors, "Mixed") "Mixed".
std::string scalePercent(std::optional<std::string_view> scale);
// The "scale" factor of a percent entry ("%" allowed); nothing unless it is
// a finite number above 0.
std::optional<std::string> scaleFromPercent(std::string_view entry);

// Where the radius slider (0…100) sits for the uniform field's text: at 0
// unless the text is a number.
double radiusSliderPosition(std::string_view fieldText);
// The "border-radius" the slider writes: whole pixels, halves away from zero.
std::string radiusFromSlider(double value);

} // namespace DesignStyleValues

} // namespace morvex
