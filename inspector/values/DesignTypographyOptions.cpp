/*
 * Supplies the choices of the typography menus and the styles to write when the font family
 * changes. A bundled font narrows the weights and styles to those it has; without one the general
 * lists are offered. familyChange() ties this together by moving the current weight to one the new
 * font provides.
 */
#include "inspector/values/DesignTypographyOptions.h"

#include <charconv>
#include <cstdlib>

namespace morvex::DesignTypographyOptions {

namespace {

constexpr int kDefaultWeight = 400;

// Absent or unreadable text counts as the default weight, so a caller gets a usable number in
// either case.
int wholeWeight(const std::optional<std::string>& text) {
    if (!text) return kDefaultWeight;
    int weight = 0;
    const char* end = text->data() + text->size();
    auto [stop, error] = std::from_chars(text->data(), end, weight);
    // The whole text must be a number: "650" gives 650, but "bold" and "650px" both give 400, the
    // latter because parsing stops before the end.
    if (error != std::errc() || stop != end) return kDefaultWeight;
    return weight;
}

} // namespace

std::string weightName(int weight) {
    switch (weight) {
    case 100:
        return "Thin";
    case 200:
        return "Extra light";
    case 300:
        return "Light";
    case 400:
        return "Regular";
    case 500:
        return "Medium";
    case 600:
        return "Semibold";
    case 700:
        return "Bold";
    case 800:
        return "Extra bold";
    case 900:
        return "Black";
    default:
        // Weights between the hundreds, such as 450, have no name and show as their number.
        return std::to_string(weight);
    }
}

std::vector<InspectorOption> weightOptions(const std::optional<fonts::BundledFont>& font) {
    std::vector<int> weights;
    if (font) {
        weights = font->weights;
    } else {
        // Without a bundled font its weights are unknown, so all nine hundreds from 100 to 900 are
        // offered.
        for (int weight = 100; weight <= 900; weight += 100)
            weights.push_back(weight);
    }
    std::vector<InspectorOption> options;
    for (int weight : weights)
        options.push_back({std::to_string(weight), weightName(weight)});
    return options;
}

std::vector<InspectorOption> styleOptions(const std::optional<fonts::BundledFont>& font) {
    // Italic is left out only for a bundled font known to lack it.
    if (font && !font->italic) return {{"normal", "Normal"}};
    return {{"normal", "Normal"}, {"italic", "Italic"}};
}

int nearestWeight(const std::vector<int>& weights, int current) {
    if (weights.empty()) return kDefaultWeight;
    int pick = weights.front();
    // The strict comparison lets the earlier weight win a tie: from 400 and 600, a current 500
    // picks 400. From 400 and 700, a current 600 picks 700.
    for (int weight : weights)
        if (std::abs(weight - current) < std::abs(pick - current)) pick = weight;
    return pick;
}

StringMap familyChange(const std::string& family, const std::optional<fonts::BundledFont>& font,
                       const std::optional<std::string>& currentWeight) {
    StringMap values{{"font-family", family}};
    // For a font that is not bundled only the family is written, and weight and style are left out
    // of the change.
    if (!font) return values;
    values["font-weight"] = std::to_string(nearestWeight(font->weights, wholeWeight(currentWeight)));
    // An italic style left over from the old font would not match a font without italics, so it is
    // reset; otherwise the style is not part of the change.
    if (!font->italic) values["font-style"] = "normal";
    return values;
}

std::string menuValue(const std::optional<std::string>& reported,
                      const std::vector<InspectorOption>& options) {
    // The reported value is returned even when no option has that id; the first option stands in
    // only when nothing was reported.
    if (reported) return *reported;
    return options.empty() ? std::string() : options.front().id;
}

const std::vector<std::pair<std::string, std::string>>& textAlignOptions() {
    // Built once on the first call; the reference stays valid until the program ends.
    static const std::vector<std::pair<std::string, std::string>> options = {{"start", "Start"},
                                                                             {"left", "Left"},
                                                                             {"center", "Center"},
                                                                             {"right", "Right"},
                                                                             {"justify", "Justify"}};
    return options;
}

const std::vector<InspectorOption>& sizingOptions() {
    // Shared by all callers like the alignment list, so it is returned by const reference.
    static const std::vector<InspectorOption> options = {
        {"auto-width", "Auto width"}, {"auto-height", "Auto height"}, {"fixed", "Fixed"}};
    return options;
}

} // namespace morvex::DesignTypographyOptions
