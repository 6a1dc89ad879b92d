/*
 * Decides which story controls of a group are listed and which line stands in for an empty list.
 * filtered keeps the controls that satisfy passes, which leaves the text comparison to MenuSearch.
 * The counts before and after filtering then tell emptyStateText whether the group had nothing to
 * show or the filter hid it all.
 */
#include "inspector/values/StoryControlFilter.h"

#include "inspector/values/MenuSearch.h"

namespace morvex::StoryControlFilter {

bool showsSearchRow(std::size_t controlCount) {
    return controlCount >= kSearchRowMinimum;
}

bool passes(const StoryControl& control, std::string_view search, bool onlyOverrides,
            const StringMap& values) {
    // Both conditions must hold, so a control without an override is dropped here even if its name
    // matches the search.
    if (onlyOverrides && !values.contains(control.id)) return false;
    if (search.empty()) return true;
    // The whole search must lie within one of the two texts; it is not matched across name and
    // description.
    return MenuSearch::matches(control.name, search) || MenuSearch::matches(control.description, search);
}

std::vector<StoryControl> filtered(const std::vector<StoryControl>& controls, std::string_view search,
                                   bool onlyOverrides, const StringMap& values) {
    std::vector<StoryControl> passing;
    for (const auto& control : controls)
        if (passes(control, search, onlyOverrides, values)) passing.push_back(control);
    return passing;
}

std::string_view emptyStateText(std::size_t controlCount, std::size_t filteredCount) {
    if (filteredCount > 0) return {};
    return controlCount == 0 ? kNoControlsText : kNoMatchesText;
}

std::vector<std::string> controlIDs(const std::vector<StoryControl>& controls) {
    std::vector<std::string> ids;
    ids.reserve(controls.size());
    for (const auto& control : controls)
        ids.push_back(control.id);
    return ids;
}

} // namespace morvex::StoryControlFilter
