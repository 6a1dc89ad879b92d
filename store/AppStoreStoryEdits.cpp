/*
 * Changes a story artboard by its ID rather than by selection, and sets the globals of the whole
 * canvas. Everything in one update shares a single undo step.
 */
#include "document/CanvasNodeAccessors.h"
#include "store/AppStore.h"

#include <algorithm>

namespace morvex {

bool AppStore::updateStory(const Uuid& id, const StoryArtboardUpdate& update) {
    auto items = m_model.items();
    bool isStory = std::ranges::any_of(
        items, [&](const CanvasNode& item) { return item.id == id && storyContent(item) != nullptr; });
    // The result tells only whether the ID names a story among the current items, not whether
    // anything changed.
    if (!isStory) return false;
    editCanvas(kUpdateStoryUndoName, [&] {
        if (update.args) setItemArgs(id, *update.args);
        if (update.globals)
            m_model.updateStoryContent(id,
                                       [&](StoryArtboardContent& story) { story.globals = *update.globals; });
        if (!update.viewport) return;
        // An empty name clears the viewport, a known preset is applied, and other text is stored
        // on the story as given.
        if (update.viewport->empty()) {
            m_model.applyViewport(id, std::nullopt);
        } else if (auto preset = ViewportPreset::named(*update.viewport)) {
            m_model.applyViewport(id, preset);
        } else {
            m_model.updateStoryContent(
                id, [&](StoryArtboardContent& story) { story.viewport = update.viewport; });
        }
    });
    return true;
}

void AppStore::setCanvasGlobals(StringMap globals) {
    editCanvas(kCanvasGlobalsUndoName, [&] { m_model.setCanvasGlobals(std::move(globals)); });
}

} // namespace morvex
