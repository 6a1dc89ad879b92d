/*
 * Answers yes-or-no questions about a selection from its reported styles, for sections that depend
 * on them. Styles are looked up by CSS property name, and a missing key falls back to a value that
 * means the feature is off. Where a style can read "Mixed", fill, border and shadow count as
 * present.
 */
#include "inspector/values/DesignStylePredicates.h"

#include "inspector/values/InspectorColorValue.h"
#include "inspector/values/InspectorValue.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace morvex::DesignStylePredicates {

namespace {

std::string predicateStyle(const StringMap& styles, const std::string& key, std::string_view fallback) {
    auto found = styles.find(key);
    return found == styles.end() ? std::string(fallback) : found->second;
}

bool predicateDisplayIsOneOf(const StringMap& styles, std::initializer_list<std::string_view> values) {
    std::string display = predicateStyle(styles, "display", "");
    // The whole value must match, so "inline-flex" has to be listed beside "flex".
    return std::ranges::find(values, display) != values.end();
}

} // namespace

bool usesFlex(const StringMap& styles) {
    return predicateDisplayIsOneOf(styles, {"flex", "inline-flex"});
}

bool usesFlexOrGrid(const StringMap& styles) {
    return predicateDisplayIsOneOf(styles, {"flex", "inline-flex", "grid", "inline-grid"});
}

bool hasFill(const StringMap& styles) {
    std::string color = predicateStyle(styles, "background-color", "");
    auto parsed = InspectorColorValue::parseUniform(color);
    // Without one readable colour the background image is not consulted; only "Mixed" counts as a
    // fill.
    if (!parsed) return color == InspectorValue::kMixed;
    if (parsed->alpha > 0) return true;
    // Reached with a fully transparent colour, where an image can still make the fill visible.
    auto image = styles.find("background-image");
    return image != styles.end() && image->second != "none";
}

bool hasBorder(const StringMap& styles) {
    // One side is enough: "0px 0px 1px 0px" counts as a border through its third edge.
    for (const std::string& side : InspectorValue::edges(predicateStyle(styles, "border-width", "0"))) {
        std::string shown = InspectorValue::dimension(side, "Auto");
        // This has to come before the number is read, since "Mixed" has none and would otherwise
        // pass as no border.
        if (shown == InspectorValue::kMixed) return true;
        auto width = InspectorValue::readNumber(shown);
        if (width && *width > 0) return true;
    }
    return false;
}

bool hasShadow(const StringMap& styles) {
    auto shadow = styles.find("box-shadow");
    return shadow != styles.end() && shadow->second != "none";
}

bool isContainer(const DesignEditorSelection& selection) {
    // Tags are compared exactly as reported, in lower case.
    static constexpr std::array<std::string_view, 5> kReplaced = {"svg", "path", "input", "hr", "video"};
    return !selection.text && !selection.imageSource &&
           std::ranges::find(kReplaced, selection.tag) == kReplaced.end();
}

} // namespace morvex::DesignStylePredicates
