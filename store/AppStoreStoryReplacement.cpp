/*
 * Points an artboard at another story, either directly or after a choice from a list. The
 * replacement registers its own undo action instead of going through editCanvas, because undoing
 * must also reload the preview.
 */
#include "document/CanvasNodeAccessors.h"
#include "document/DesignPageSupport.h"
#include "store/AppStore.h"

#include <algorithm>

namespace morvex {

void AppStore::replaceStory(const Uuid& id, const std::string& storyID) {
    if (!m_catalog->storiesByID.contains(storyID)) return;
    auto item = itemOfPageShown(id);
    const auto* shown = item ? storyContent(*item) : nullptr;
    if (!shown) return;
    // The whole content is copied before the update, since undo puts all of it back and not just
    // the story ID.
    StoryArtboardContent old = *shown;
    m_model.updateStoryContent(id, [&](StoryArtboardContent& story) { story.storyID = storyID; });
    // Taking the old story back registers nothing: there is no redo to it.
    registerHistoryUndo(kReplaceStoryUndoName, [id, old = std::move(old)](AppStore& store) {
        // The artboard may have been deleted or changed kind since, so it is looked up again.
        auto current = store.itemOfPageShown(id);
        if (current && storyContent(*current))
            store.m_model.updateStoryContent(id, [&](StoryArtboardContent& story) { story = old; });
        store.m_canvasView.clearPreviewSnapshot(id);
        store.m_canvasView.retryItemPreview(id);
    });
    // erase returns how many entries it removed, so observers hear of it only when there was a
    // failure to forget.
    if (m_previewFailures.erase(id)) publish(Published::previewFailures);
    if (m_propertyReview.erase(id)) publish(Published::propertyReview);
    m_canvasView.clearPreviewSnapshot(id);
    m_canvasView.retryItemPreview(id);
}

void AppStore::presentStoryReplacement(const Uuid& id) {
    std::vector<StoryRef> candidates;
    for (const auto& [storyID, story] : m_catalog->storiesByID)
        if (story.title != kDesignPagesHarnessTitle) candidates.push_back(story);
    if (candidates.empty() || !m_chooseReplacementStory) return;
    // Sorted by title, then name. The labels are built in this order, so choices[2] is the label
    // of candidates[2].
    std::ranges::sort(candidates, [](const StoryRef& a, const StoryRef& b) {
        return a.title != b.title ? a.title < b.title : a.name < b.name;
    });
    StoryReplacementAlert alert;
    for (const auto& story : candidates)
        alert.choices.push_back(story.title + std::string(StoryReplacementAlert::kTitleNameSeparator) +
                                story.name);
    auto choices = alert.choices;
    // The answer may come later, so the callback owns both lists and a picked index still means
    // the same story even if the catalog has changed. replaceStory then checks that the story
    // still exists.
    m_chooseReplacementStory(alert, [weak = weak_from_this(), id, candidates = std::move(candidates),
                                     choices = std::move(choices)](StoryReplacementAlert::Answer answer) {
        auto self = weak.lock();
        if (!self) return;
        std::optional<std::size_t> chosen = answer.picked;
        if (!chosen) {
            // Without a pick, the typed text must equal a whole label, title and separator
            // included; the first match wins.
            auto typed = std::ranges::find(choices, answer.text);
            if (typed != choices.end()) chosen = static_cast<std::size_t>(typed - choices.begin());
        }
        // A pick outside the list chooses nothing, whatever the field says.
        if (chosen && *chosen < candidates.size()) self->replaceStory(id, candidates[*chosen].id);
    });
}

} // namespace morvex
