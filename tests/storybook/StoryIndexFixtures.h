#pragma once

#include "storybook/StoryCatalog.h"

#include <optional>
#include <string>
#include <vector>

namespace morvex::test {

// One index entry as a test writes it; `key` defaults to the id.
struct IndexEntry {
    std::string id;
    std::string title;
    std::string name;
    std::vector<std::string> tags = {};
    std::string type = "story";
    std::optional<std::string> importPath = std::nullopt;
    std::optional<std::string> componentPath = std::nullopt;
    std::string key = {};
};

// A Storybook 10 index document ({"v":5,"entries":{...}}) holding the entries.
std::string indexJson(const std::vector<IndexEntry>& entries);

// The sections as one line: "Section: Title(name,name) Title(name) | Section: ...".
std::string outlineOf(const StoryCatalog& catalog);
// The ids of `storiesByID`, sorted, joined by ",".
std::string idsOf(const StoryCatalog& catalog);
std::string joined(const std::vector<std::string>& texts, const std::string& separator = ",");

} // namespace morvex::test
