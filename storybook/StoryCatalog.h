#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvex {

// One story of a project's Storybook. Two stories with one id but different
// tags are different values; lists identify a story by `id` alone.
struct StoryRef {
    std::string id;
    std::string name;
    std::string title;
    std::optional<std::string> importPath;
    std::optional<std::string> componentPath;
    std::vector<std::string> tags;

    friend bool operator==(const StoryRef&, const StoryRef&) = default;
};

// The stories of one component title; lists identify it by `title`.
struct ComponentGroup {
    std::string title;
    std::vector<StoryRef> stories;

    friend bool operator==(const ComponentGroup&, const ComponentGroup&) = default;
};

// A top-level heading of the library; lists identify it by `name`.
struct StorySection {
    std::string name;
    std::vector<ComponentGroup> components;

    friend bool operator==(const StorySection&, const StorySection&) = default;
};

// A parsed story index. Built only by StoryIndexParser::catalog, so that every
// story shown in a section is the one stored under its id, and stories hidden
// from the sections (design pages) can still be looked up.
struct StoryCatalog {
    std::vector<StorySection> sections;
    std::unordered_map<std::string, StoryRef> storiesByID;
    std::vector<std::string> allTags;

    static const StoryCatalog& empty() {
        static const StoryCatalog value;
        return value;
    }
};

std::size_t hashValue(const StoryRef& story);
std::size_t hashValue(const ComponentGroup& group);
std::size_t hashValue(const StorySection& section);

} // namespace morvex

template <> struct std::hash<morvex::StoryRef> {
    std::size_t operator()(const morvex::StoryRef& value) const { return morvex::hashValue(value); }
};
template <> struct std::hash<morvex::ComponentGroup> {
    std::size_t operator()(const morvex::ComponentGroup& value) const { return morvex::hashValue(value); }
};
template <> struct std::hash<morvex::StorySection> {
    std::size_t operator()(const morvex::StorySection& value) const { return morvex::hashValue(value); }
};
