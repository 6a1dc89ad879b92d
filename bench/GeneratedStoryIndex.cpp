/*
 * Builds the text of a Storybook index of any size from the story count alone, so equal counts
 * give equal text and a caller can work out an id without parsing it.
 */
#include "bench/GeneratedStoryIndex.h"

#include <nlohmann/json.hpp>

namespace morvex::bench {

namespace {

constexpr int kIndexedStoriesPerComponent = 10;

} // namespace

std::string generatedStoryIndex(int stories) {
    // Made an object from the start, so that zero stories give an empty "entries" object and not
    // null.
    nlohmann::json entries = nlohmann::json::object();
    for (int i = 0; i < stories; ++i) {
        // Integer division groups the stories. Story 237 belongs to component 23, which lies in
        // section 23 / 20 = 1, so its id is "section1-component23--story7".
        int component = i / kIndexedStoriesPerComponent;
        std::string name = "Component" + std::to_string(component);
        std::string id = "section" + std::to_string(component / 20) + "-component" +
                         std::to_string(component) + "--story" +
                         std::to_string(i % kIndexedStoriesPerComponent);
        entries[id] = {{"type", "story"},
                       {"id", id},
                       {"name", "Story " + std::to_string(i % kIndexedStoriesPerComponent)},
                       {"title", "Section" + std::to_string(component / 20) + "/" + name},
                       {"importPath", "./src/" + name + ".stories.tsx"},
                       {"componentPath", "./src/" + name + ".tsx"},
                       {"tags", {"dev", "test"}}};
    }
    return nlohmann::json{{"v", 5}, {"entries", entries}}.dump();
}

} // namespace morvex::bench
