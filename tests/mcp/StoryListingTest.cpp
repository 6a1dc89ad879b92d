/*
 * Checks that compactStoryListing folds a search query and the indexed stories the same way, so
 * that case and Unicode form do not decide a match. indexOf sends small hand-written stories
 * through the real index parser, and the test compares the ids found.
 */
#include "mcp/tools/StoryListing.h"

#include "storybook/StoryIndexParser.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace morvex {
namespace {

StorySearchIndex indexOf(const std::vector<std::vector<std::string>>& stories) {
    nlohmann::json entries = nlohmann::json::object();
    for (const auto& story : stories)
        entries[story[0]] = {{"type", "story"}, {"id", story[0]}, {"title", story[1]}, {"name", story[2]}};
    auto catalog = StoryIndexParser::catalog(nlohmann::json{{"v", 5}, {"entries", entries}}.dump());
    EXPECT_TRUE(catalog.has_value());
    return StorySearchIndex(catalog.value_or(StoryCatalog{}));
}

TEST(StoryListing, QueryAndStoriesAreFoldedAlikeWhateverTheirCaseOrNormalisation) {
    auto index = indexOf({{"summer--day", "Saisons/\u00c9T\u00c9", "Jour"},
                          {"street--map", "Stra\u00dfe", "Karte"},
                          {"cafe--menu", "Cafe\u0301", "Menu"},
                          {"plain--one", "Plain", "One"}});
    struct Case {
        std::string query;
        std::vector<std::string> ids;
    };
    // A composed é meets e with a combining accent, and ß meets SS. The accent itself still
    // counts, so ete finds nothing, and neither does a query with a byte that is not valid UTF-8.
    const std::vector<Case> cases = {
        {"\u00e9t\u00e9", {"summer--day"}},
        {"E\u0301TE\u0301 jour", {"summer--day"}},
        {"STRASSE", {"street--map"}},
        {"caf\u00e9", {"cafe--menu"}},
        {"\t plain one\n", {"plain--one"}},
        {"PLAIN--ONE plain", {"plain--one"}},
        {"ete", {}},
        {"plain\xff", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto listing = compactStoryListing(index, {.query = c.query, .tags = {}});
        ASSERT_TRUE(listing.has_value());
        auto answer = nlohmann::json::parse(*listing);
        std::vector<std::string> ids;
        for (const auto& story : answer["stories"])
            ids.push_back(story["id"]);
        EXPECT_EQ(ids, c.ids);
        // The total covers the whole index, so it stays 4 even when no story matches.
        EXPECT_EQ(answer["total"], 4);
    }
}

} // namespace
} // namespace morvex
