/*
 * Reads the selection's values afresh on each call and makes the changed map for an edit, without
 * writing to the store.
 */
#include "inspector/story/StoryEditedValues.h"

#include "document/CanvasNodeAccessors.h"

namespace morvex {

StringMap editedStoryValues(const AppStore& store, bool globals) {
    auto item = store.selectedItem();
    if (!item) return {};
    if (const auto* story = storyContent(*item)) return globals ? story->globals : story->args;
    if (!isLocalComponent(*item)) return {};
    // Needs the isLocalComponent check above, as the page is dereferenced untested; a map the page
    // lacks counts as empty.
    const auto* page = designPageContent(*item);
    return (globals ? page->globals : page->args).value_or(StringMap{});
}

StringMap withOverride(StringMap values, const std::string& id, const std::optional<std::string>& value) {
    if (value)
        values[id] = *value;
    else
        values.erase(id);
    return values;
}

} // namespace morvex
