/*
 * Maps a story control to its editor, placeholder, trailing slot and draft identity. The editor
 * choice comes first, as the draft identity depends on it.
 */
#include "inspector/values/StoryControlRowKind.h"

namespace morvex {

StoryControlRowKind storyControlRowKind(const StoryControl& control) {
    // Options are tested before the kind, so a boolean with options gets a menu, not a checkbox.
    if (!control.options.empty()) return StoryControlRowKind::option;
    if (control.kind == "boolean") return StoryControlRowKind::checkbox;
    return StoryControlRowKind::text;
}

bool isNumericStoryControl(const StoryControl& control) {
    return control.kind == "number" || control.kind == "range";
}

std::string_view storyControlPlaceholder(const StoryControl& control) {
    return isNumericStoryControl(control) ? "Number" : "Value";
}

StoryControlTrailing storyControlTrailing(const StoryControl& control,
                                          const std::optional<std::string>& override) {
    // The lock wins over an override, so a locked row offers no reset.
    if (control.locked) return StoryControlTrailing::lock;
    return override ? StoryControlTrailing::reset : StoryControlTrailing::empty;
}

std::optional<Uuid> storyControlResetIdentity(const StoryControl& control,
                                              const std::optional<Uuid>& edited) {
    if (storyControlRowKind(control) != StoryControlRowKind::text) return std::nullopt;
    return edited;
}

} // namespace morvex
