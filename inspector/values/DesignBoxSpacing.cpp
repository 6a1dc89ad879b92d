/*
 * Reads and rewrites a four-sided spacing shorthand for fields that cover one or several sides.
 * Each function first splits the text into four edges; withSides() replaces some of them and joins
 * the result again.
 */
#include "inspector/values/DesignBoxSpacing.h"

#include "inspector/values/InspectorValue.h"

#include <vector>

namespace morvex::DesignBoxSpacing {

namespace {

constexpr std::string_view kSpacingAutoText = "Auto";

bool spacingSideValid(int side) {
    return side >= 0 && side < 4;
}

} // namespace

std::string sideText(std::string_view css, int side) {
    if (!spacingSideValid(side)) return std::string(InspectorValue::kMixed);
    return InspectorValue::dimension(InspectorValue::edges(css)[side], kSpacingAutoText);
}

std::string sidesText(std::string_view css, std::span<const int> sides) {
    auto edges = InspectorValue::edges(css);
    std::vector<std::string> values;
    // An index outside 0 to 3 adds "Mixed" instead of reading past the edges.
    for (int side : sides)
        values.push_back(spacingSideValid(side) ? edges[side] : std::string(InspectorValue::kMixed));
    return InspectorValue::dimension(InspectorValue::uniform(values), kSpacingAutoText);
}

// With "1px 2px 3px 4px", sides 0 and 2 and the entry "12", the result is "12px 2px 12px 4px".
std::optional<std::string> withSides(std::string_view css, std::span<const int> sides,
                                     std::string_view entry) {
    auto edges = InspectorValue::edges(css);
    std::string value = InspectorValue::cssDimension(entry, "px");
    if (value.empty()) return std::nullopt;
    for (int side : sides)
        if (spacingSideValid(side)) edges[side] = value;
    std::string shorthand;
    for (const std::string& edge : edges) {
        // This check follows the replacement, so an unreadable side blocks the edit only if the
        // entry did not overwrite it.
        if (edge == InspectorValue::kMixed) return std::nullopt;
        if (!shorthand.empty()) shorthand += ' ';
        shorthand += edge;
    }
    return shorthand;
}

} // namespace morvex::DesignBoxSpacing
