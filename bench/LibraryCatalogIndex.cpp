/*
 * Generates a synthetic story index by arithmetic on the story number, so the same count gives the
 * same catalog.
 */
#include "bench/LibraryCatalogIndex.h"

#include "tests/storybook/StoryIndexFixtures.h"

#include <vector>

namespace morvex::bench {

namespace {

constexpr int kStoriesPerComponent = 8;
constexpr int kSections = 20;

} // namespace

std::string libraryCatalogIndex(int stories) {
    std::vector<test::IndexEntry> entries;
    entries.reserve(stories);
    for (int i = 0; i < stories; ++i) {
        int component = i / kStoriesPerComponent;
        // Story 170 belongs to component 21, giving "Section1/Group0/Component21". As 20 and 7
        // share no factor, 140 components pass before a section and group pair repeats.
        std::string title = "Section" + std::to_string(component % kSections) + "/Group" +
                            std::to_string(component % 7) + "/Component" + std::to_string(component);
        std::vector<std::string> tags = {"dev", "test"};
        if (i % 5 == 0) tags.push_back("primary");
        // The id carries the overall story number, which keeps it unique across components.
        entries.push_back({.id = "component" + std::to_string(component) + "--story" + std::to_string(i),
                           .title = title,
                           .name = "Story " + std::to_string(i),
                           .tags = tags,
                           .importPath = "./src/Component" + std::to_string(component) + ".stories.tsx"});
    }
    return test::indexJson(entries);
}

} // namespace morvex::bench
