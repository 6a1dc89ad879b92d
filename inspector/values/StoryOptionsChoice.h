#pragma once

#include "storybook/StoryControls.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The rules of a story control's option picker. Option values are JSON texts
// written by controlJsonText, so values compare as plain strings.
namespace StoryOptionsChoice {

// The kinds whose value is a list of the chosen options; every other kind
// takes one option.
bool takesSeveral(std::string_view kind);

// The options whose label contains `search`, ignoring case, in their order.
// The search is used as typed; values are never searched.
std::vector<StoryControlOption> filter(const std::vector<StoryControlOption>& options,
                                       std::string_view search);

// The values a list-valued control starts with ticked: the elements of a
// JSON array, each written as an option value is. Anything but an array
// ticks nothing.
std::set<std::string> ticked(std::string_view jsonValue);

// The JSON array Apply hands back: the ticked values the options offer, in
// option order, then those no option offers, sorted; values that are not
// JSON are left out. "[]" when nothing is left or it cannot be written.
std::string appliedArray(const std::vector<StoryControlOption>& options, const std::set<std::string>& ticked);

} // namespace StoryOptionsChoice

} // namespace morvex
