#pragma once

#include "agent/InspectorOption.h"
#include "design/FontCatalog.h"
#include "document/CanvasRecords.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvex {

// The choices of the text layer's typography controls and what choosing a
// family sends. `font` is the catalog font of the layer's current family,
// none for a family the application does not carry.
namespace DesignTypographyOptions {

// "Regular" for 400 and the other CSS weight names; the number itself for a
// weight without a name.
std::string weightName(int weight);

// The catalog font's weights in its order, else 100 to 900.
std::vector<InspectorOption> weightOptions(const std::optional<fonts::BundledFont>& font);

// Normal, and Italic unless the catalog font has no italic faces.
std::vector<InspectorOption> styleOptions(const std::optional<fonts::BundledFont>& font);

// The weight of `weights` nearest to `current`; the earlier one of two
// equally near, 400 when there are none.
int nearestWeight(const std::vector<int>& weights, int current);

// The styles one family choice sends as one step: the family, and for a
// catalog font also the weight it has nearest to the current one (a
// `currentWeight` that is absent or not a whole number counts as 400) and
// an upright style when it has no italics.
StringMap familyChange(const std::string& family, const std::optional<fonts::BundledFont>& font,
                       const std::optional<std::string>& currentWeight);

// What a menu shows: the reported value, else its first option's, else nothing.
std::string menuValue(const std::optional<std::string>& reported,
                      const std::vector<InspectorOption>& options);

// (CSS value, title) pairs of the alignment menu.
const std::vector<std::pair<std::string, std::string>>& textAlignOptions();

// The text sizing modes, "fixed" when the page reports none.
inline constexpr std::string_view kDefaultSizing = "fixed";
const std::vector<InspectorOption>& sizingOptions();

} // namespace DesignTypographyOptions

} // namespace morvex
