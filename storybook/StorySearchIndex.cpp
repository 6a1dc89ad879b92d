/*
 * Folds each story's id, title and name into one search text in a single pass over the catalog's
 * map, then sorts the entries by id.
 */
#include "storybook/StorySearchIndex.h"

#include "storybook/TextOrder.h"

#include <algorithm>

namespace morvex {

StorySearchIndex::StorySearchIndex(const StoryCatalog& catalog) {
    m_entries.reserve(catalog.storiesByID.size());
    for (const auto& [id, story] : catalog.storiesByID)
        m_entries.push_back({story, foldedText(story.id + " " + story.title + " " + story.name)});
    std::ranges::sort(m_entries, [](const StorySearchEntry& a, const StorySearchEntry& b) {
        return plainLess(a.story.id, b.story.id);
    });
}

} // namespace morvex
