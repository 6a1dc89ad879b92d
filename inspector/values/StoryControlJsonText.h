#pragma once

#include "platform/Error.h"
#include "storybook/StoryControls.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace morvex {

// The text field of an object control shows its value as JSON; what is typed
// back is read as JSON too, so applying it never turns an object or a list
// into a string.
namespace StoryControlJsonText {

inline constexpr std::size_t kMaxDepth = 64;

// Whether the control's value is edited as JSON text.
bool editsJson(const StoryControl& control);

// Reads typed text as an object or a list: at most 64 KiB and 64 levels deep.
Result<nlohmann::json> read(std::string_view text);

} // namespace StoryControlJsonText

} // namespace morvex
