/*
 * Turns the border side chosen in the editor into a CSS property name and into the text its field
 * shows.
 */
#include "inspector/values/DesignBorderValue.h"

#include "inspector/values/InspectorValue.h"

#include <vector>

namespace morvex::DesignBorderValue {

std::string key(std::string_view side, std::string_view property) {
    if (side == "all") return "border-" + std::string(property);
    return "border-" + std::string(side) + "-" + std::string(property);
}

std::string shown(const StringMap& styles, std::string_view side, std::string_view property) {
    auto found = styles.find(key(side, property));
    std::string raw = found == styles.end() ? std::string(InspectorValue::kMixed) : found->second;
    // A colour may contain spaces itself, as in "rgb(0, 0, 0)", so it is not split into edges;
    // "1px 2px 1px 2px" as a width is, and shows as Mixed.
    if (side != "all" || property == "color") return raw;
    auto sides = InspectorValue::edges(raw);
    return InspectorValue::uniform(std::vector<std::string>(sides.begin(), sides.end()));
}

} // namespace morvex::DesignBorderValue
