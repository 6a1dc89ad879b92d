#pragma once

#include "platform/Uuid.h"
#include "storybook/StoryControls.h"

#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The editor a story control gets: a checkbox for a plain boolean, a menu for
// anything with options (a boolean with options included), a text field for
// every other kind.
enum class StoryControlRowKind { checkbox, option, text };

StoryControlRowKind storyControlRowKind(const StoryControl& control);

// Number and range fields take only text that reads as a number.
bool isNumericStoryControl(const StoryControl& control);

// "Number" or "Value".
std::string_view storyControlPlaceholder(const StoryControl& control);

// What the trailing slot of a row shows: the lock of a value the story fixes
// (whether or not an override exists), else a reset button while the item
// has its own override; an inherited value alone shows nothing.
enum class StoryControlTrailing { empty, lock, reset };

StoryControlTrailing storyControlTrailing(const StoryControl& control,
                                          const std::optional<std::string>& override);

// The identity a row's draft is keyed to: the edited item for text fields;
// none for menus and checkboxes, which commit at once and never hold a draft.
std::optional<Uuid> storyControlResetIdentity(const StoryControl& control, const std::optional<Uuid>& edited);

} // namespace morvex
