#include "storybook/StorySearchIndex.h"

#include "storybook/TextOrder.h"

namespace morvex {

StorySearchIndex::StorySearchIndex(const StoryCatalog& catalog) {
    m_entries.reserve(catalog.storiesByID.size());
    for (const auto& [id, story] : catalog.storiesByID)
        m_entries.push_back({story, foldedText(story.id + " " + story.title + " " + story.name)});
}

} // namespace morvex
