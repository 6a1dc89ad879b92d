#pragma once

#include "store/AppStore.h"

#include <optional>
#include <string>

namespace morvex {

// The args, or with `globals` the own globals, of the selected story frame
// or local component as the store holds them now; empty for any other
// selection. Edits start from these, so a block drawn earlier writes nothing stale.
StringMap editedStoryValues(const AppStore& store, bool globals);
// `values` with `id` set to `value`, or without `id` for none.
StringMap withOverride(StringMap values, const std::string& id, const std::optional<std::string>& value);

} // namespace morvex
