#include "storybook/ComponentFreshness.h"

#include "platform/Sha256.h"
#include "storybook/TextOrder.h"

#include <algorithm>
#include <vector>

namespace morvex::ComponentFreshnessTracker {

std::string catalogFingerprint(const StoryCatalog& catalog) {
    std::vector<const StoryRef*> stories;
    stories.reserve(catalog.storiesByID.size());
    for (const auto& [id, story] : catalog.storiesByID)
        stories.push_back(&story);
    std::sort(stories.begin(), stories.end(),
              [](const StoryRef* a, const StoryRef* b) { return plainLess(a->id, b->id); });

    std::string text;
    for (const StoryRef* story : stories) {
        if (!text.empty()) text += '\n';
        for (const std::string* field : {&story->id, &story->title, &story->name}) {
            text += *field;
            text += '\t';
        }
        text += story->importPath.value_or("");
        text += '\t';
        text += story->componentPath.value_or("");
    }
    return sha256Hex(text);
}

} // namespace morvex::ComponentFreshnessTracker
