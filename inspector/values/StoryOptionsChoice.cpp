/*
 * Filters a story control's options and converts a list value between its JSON array and a set of
 * ticked texts. ticked opens the array into the set, and appliedArray builds the array again. Both
 * use the text form controlJsonText gives, so a ticked value equals its option's value character
 * for character.
 */
#include "inspector/values/StoryOptionsChoice.h"

#include "inspector/values/MenuSearch.h"
#include "platform/JsonWriter.h"

#include <algorithm>

namespace morvex::StoryOptionsChoice {

bool takesSeveral(std::string_view kind) {
    return kind == "check" || kind == "inline-check" || kind == "multi-select";
}

std::vector<StoryControlOption> filter(const std::vector<StoryControlOption>& options,
                                       std::string_view search) {
    std::vector<StoryControlOption> kept;
    for (const auto& option : options)
        if (MenuSearch::matches(option.label, search)) kept.push_back(option);
    return kept;
}

std::set<std::string> ticked(std::string_view jsonValue) {
    auto parsed = parseJson(jsonValue);
    if (!parsed || !parsed->is_array()) return {};
    std::set<std::string> values;
    // An element that can't be written as text is left out.
    for (const auto& element : *parsed)
        if (auto text = controlJsonText(element)) values.insert(std::move(*text));
    return values;
}

std::string appliedArray(const std::vector<StoryControlOption>& options,
                         const std::set<std::string>& ticked) {
    std::vector<std::string> ordered;
    // With options 2, 1 and ticked 1, 2, 3 the result is [2,1,3]. The search in `ordered` keeps a
    // value offered by two options from being added twice.
    for (const auto& option : options)
        if (ticked.contains(option.value) && std::ranges::find(ordered, option.value) == ordered.end())
            ordered.push_back(option.value);
    // A std::set is already sorted by plain string comparison.
    for (const auto& value : ticked)
        if (std::ranges::find(ordered, value) == ordered.end()) ordered.push_back(value);
    auto array = nlohmann::json::array();
    for (const auto& value : ordered) {
        // Each value is parsed back first, so the text 1 goes in as a number and not as the string
        // "1".
        if (auto parsed = parseJson(value)) array.push_back(std::move(*parsed));
    }
    return controlJsonText(array).value_or("[]");
}

} // namespace morvex::StoryOptionsChoice
