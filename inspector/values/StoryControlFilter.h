#pragma once

#include "document/CanvasRecords.h"
#include "storybook/StoryControls.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// Which controls of one group the inspector lists: the search row's text and
// its "only overridden" filter. Long groups get the search row; short ones
// list everything.
namespace StoryControlFilter {

inline constexpr std::size_t kSearchRowMinimum = 9;
inline constexpr std::string_view kNoControlsText = "No editable properties";
inline constexpr std::string_view kNoMatchesText = "No matching properties";

bool showsSearchRow(std::size_t controlCount);

// A control passes when the filter is off or `values` overrides it, and the
// search is empty or found in its name or description (case ignored, the
// search used as typed). Ids and kinds are never searched.
bool passes(const StoryControl& control, std::string_view search, bool onlyOverrides,
            const StringMap& values);

// The passing controls, in the order given.
std::vector<StoryControl> filtered(const std::vector<StoryControl>& controls, std::string_view search,
                                   bool onlyOverrides, const StringMap& values);

// The line shown under an empty list; empty while something is listed.
std::string_view emptyStateText(std::size_t controlCount, std::size_t filteredCount);

std::vector<std::string> controlIDs(const std::vector<StoryControl>& controls);

} // namespace StoryControlFilter

} // namespace morvex
