/*
 * Computes hashes from the bottom up: a story from its fields, a group from its stories, a section
 * from its groups. They must stay consistent with the defaulted == of these types, so a hash may
 * use only what == compares; otherwise equal values could hash apart.
 */
#include "storybook/StoryCatalog.h"

namespace morvex {

namespace {

void combine(std::size_t& seed, std::size_t value) {
    // The shifted seed makes the result depend on order, so the same tags in another order usually
    // hash differently.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void combine(std::size_t& seed, const std::string& text) {
    combine(seed, std::hash<std::string>{}(text));
}

// A missing value and an empty one must hash apart, as they compare apart.
void combine(std::size_t& seed, const std::optional<std::string>& text) {
    combine(seed, std::size_t{text.has_value()});
    if (text) combine(seed, *text);
}

} // namespace

std::size_t hashValue(const StoryRef& story) {
    std::size_t seed = 0;
    combine(seed, story.id);
    combine(seed, story.name);
    combine(seed, story.title);
    combine(seed, story.importPath);
    combine(seed, story.componentPath);
    // The count goes in before the elements, so the length of the list takes part as well as its
    // content.
    combine(seed, story.tags.size());
    for (const auto& tag : story.tags)
        combine(seed, tag);
    return seed;
}

std::size_t hashValue(const ComponentGroup& group) {
    std::size_t seed = 0;
    combine(seed, group.title);
    combine(seed, group.stories.size());
    for (const auto& story : group.stories)
        combine(seed, hashValue(story));
    // The story's finished hash enters as one number, through the std::size_t overload.
    return seed;
}

std::size_t hashValue(const StorySection& section) {
    std::size_t seed = 0;
    combine(seed, section.name);
    combine(seed, section.components.size());
    for (const auto& group : section.components)
        combine(seed, hashValue(group));
    return seed;
}

} // namespace morvex
