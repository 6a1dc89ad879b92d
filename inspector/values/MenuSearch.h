#pragma once

#include "agent/InspectorOption.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// Filtering and keyboard movement of a searchable option list.
namespace MenuSearch {

// Whether `title` contains `query`, ignoring case, keeping diacritics and
// treating canonically equivalent spellings as equal. The query is used as
// typed, blanks included; an empty query matches everything.
bool matches(std::string_view title, std::string_view query);

// The options whose title matches, in their order.
std::vector<InspectorOption> filter(const std::vector<InspectorOption>& options, std::string_view query);

// Moves the highlight by `delta` rows within `filtered`, without wrapping.
// From no highlight (or one not listed) Down starts at the first row and Up
// at the last. Nothing when the list is empty.
std::optional<std::string> move(const std::vector<InspectorOption>& filtered,
                                const std::optional<std::string>& highlighted, int delta);

} // namespace MenuSearch

} // namespace morvex
