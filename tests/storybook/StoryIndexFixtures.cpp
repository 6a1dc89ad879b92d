/*
 * Builds index documents from short test entries and renders catalogs as single lines of text, so
 * that parser tests can state both input and expected result as plain literals.
 */
#include "tests/storybook/StoryIndexFixtures.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace morvex::test {

std::string indexJson(const std::vector<IndexEntry>& entries) {
    // ordered_json keeps the members in the order the test lists them, where plain json would sort
    // them by key.
    nlohmann::ordered_json members = nlohmann::ordered_json::object();
    for (const auto& entry : entries) {
        nlohmann::ordered_json value = {
            {"type", entry.type}, {"id", entry.id}, {"name", entry.name}, {"title", entry.title}};
        if (entry.importPath) value["importPath"] = *entry.importPath;
        if (entry.componentPath) value["componentPath"] = *entry.componentPath;
        if (!entry.tags.empty()) value["tags"] = entry.tags;
        // A key used twice would overwrite the earlier member, so two entries sharing an id need
        // different keys.
        members[entry.key.empty() ? entry.id : entry.key] = value;
    }
    return nlohmann::ordered_json{{"v", 5}, {"entries", members}}.dump();
}

std::string joined(const std::vector<std::string>& texts, const std::string& separator) {
    std::string result;
    // The separator goes before each text but the first, so an empty list gives an empty string.
    for (std::size_t i = 0; i < texts.size(); ++i)
        result += (i ? separator : "") + texts[i];
    return result;
}

std::string outlineOf(const StoryCatalog& catalog) {
    std::vector<std::string> sections;
    for (const auto& section : catalog.sections) {
        std::vector<std::string> groups;
        for (const auto& group : section.components) {
            std::vector<std::string> names;
            for (const auto& story : group.stories)
                names.push_back(story.name);
            groups.push_back(group.title + "(" + joined(names) + ")");
        }
        sections.push_back(section.name + ": " + joined(groups, " "));
    }
    return joined(sections, " | ");
}

std::string idsOf(const StoryCatalog& catalog) {
    std::vector<std::string> ids;
    for (const auto& [id, story] : catalog.storiesByID)
        ids.push_back(id);
    // Sorting makes the text independent of the order in which the map iterates.
    std::ranges::sort(ids);
    return joined(ids);
}

} // namespace morvex::test
