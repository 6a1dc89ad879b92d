/*
 * Checks the compact JSON listing of an index: which stories match a query and tags, how offset
 * and limit cut a page, and what the counters report. Expected pages are assembled from fixed
 * story strings and compared as exact text, so key order and slash escaping are part of the
 * contract. The larger page is parsed back instead, because its counts matter more than its text.
 */
#include "storybook/StoryIndexParser.h"
#include "storybook/StorybookIndexFile.h"
#include "tests/storybook/StoryIndexFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace morvex;
using namespace morvex::test;

namespace {

// Entries stand out of id order so that sorting is visible. The one tagged morvex-canvas appears
// in no expected page and is not counted, which is why four entries give a total of 3, while the
// design-page entry is listed.
std::string listingIndex() {
    return indexJson({
        {.id = "b--two", .title = "B", .name = "Two", .tags = {"tagonly"}, .importPath = "./b.tsx"},
        {.id = "a--one", .title = "A/One", .name = "One", .tags = {"x", "y"}, .componentPath = "./a/One.tsx"},
        {.id = "c--design", .title = "Morvex/Design pages", .name = "Preview", .tags = {"design-page", "x"}},
        {.id = "d--canvas", .title = "Canvas", .name = "Page", .tags = {"morvex-canvas"}},
    });
}

// Keys are in alphabetical order and slashes are written as \/. A path key appears just when the
// entry has that path, and tags are left out.
constexpr const char* kStoryA =
    R"({"componentPath":".\/a\/One.tsx","id":"a--one","name":"One","title":"A\/One"})";
constexpr const char* kStoryB = R"({"id":"b--two","importPath":".\/b.tsx","name":"Two","title":"B"})";
constexpr const char* kStoryC = R"({"id":"c--design","name":"Preview","title":"Morvex\/Design pages"})";

// The total is fixed at 3, the number of listable stories in listingIndex, and does not shrink
// with the query; matched does.
std::string listing(bool hasMore, int matched, int offset, const std::vector<std::string>& stories) {
    return R"({"hasMore":)" + std::string(hasMore ? "true" : "false") + R"(,"matched":)" +
           std::to_string(matched) + R"(,"offset":)" + std::to_string(offset) + R"(,"stories":[)" +
           joined(stories) + R"(],"total":3})";
}

TEST(StoryIndexParserListing, WritesOnePageOfMatchingStoriesInIdOrder) {
    struct Case {
        const char* label;
        std::string query;
        std::vector<std::string> tags;
        std::int64_t offset;
        std::int64_t limit;
        std::string expected;
    };
    // hasMore tells whether matches remain after the page: offset 1 with limit 1 leaves one of
    // three, so it is true, while offset 2 with limit 1 reaches the end. An offset of 9 is
    // reported back as 9, but -5 is reported as 0. Asked tags must all be present, so "x" finds
    // two stories and "x" with "y" finds one.
    const std::vector<Case> cases = {
        {"everything, design pages included",
         "",
         {},
         0,
         50,
         listing(false, 3, 0, {kStoryA, kStoryB, kStoryC})},
        {"limit 0 gives one story", "", {}, 0, 0, listing(true, 3, 0, {kStoryA})},
        {"negative offset reads as 0", "", {}, -5, 2, listing(true, 3, 0, {kStoryA, kStoryB})},
        {"a middle page", "", {}, 1, 1, listing(true, 3, 1, {kStoryB})},
        {"the last page", "", {}, 2, 1, listing(false, 3, 2, {kStoryC})},
        {"offset past the matches", "", {}, 9, 10, listing(false, 3, 9, {})},
        {"query matches the id", "A--ONE", {}, 0, 10, listing(false, 1, 0, {kStoryA})},
        {"query matches title and name", "b two", {}, 0, 10, listing(false, 1, 0, {kStoryB})},
        {"query trimmed", "\n preview \t", {}, 0, 10, listing(false, 1, 0, {kStoryC})},
        {"query never matches tags", "tagonly", {}, 0, 10, listing(false, 0, 0, {})},
        {"every asked tag required", "", {"x", "y"}, 0, 10, listing(false, 1, 0, {kStoryA})},
        {"one asked tag", "", {"x"}, 0, 10, listing(false, 2, 0, {kStoryA, kStoryC})},
    };
    const std::string index = listingIndex();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto text = StoryIndexParser::compactListing(index, c.query, c.tags, c.offset, c.limit);
        ASSERT_TRUE(text) << text.error().message;
        EXPECT_EQ(*text, c.expected);
    }
}

TEST(StoryIndexParserListing, PagesHoldAtMost200Stories) {
    std::vector<IndexEntry> entries;
    // Starting at 1000 gives each id the same number of digits, so text order equals number order
    // and s--1000 comes first.
    for (int i = 0; i < 250; ++i)
        entries.push_back({.id = "s--" + std::to_string(1000 + i), .title = "S", .name = "N"});
    // The limit of 500 exceeds both the cap and the 250 entries, so the 200 stories returned come
    // from the cap, and 50 remain for hasMore.
    auto text = StoryIndexParser::compactListing(indexJson(entries), "", {}, 0, 500);
    ASSERT_TRUE(text);
    auto listing = nlohmann::json::parse(*text);
    EXPECT_EQ(listing["stories"].size(), 200u);
    EXPECT_EQ(listing["stories"][0]["id"], "s--1000");
    EXPECT_EQ(listing["total"], 250);
    EXPECT_EQ(listing["hasMore"], true);
}

TEST(StoryIndexParserListing, EmptyAndUnreadableIndexes) {
    // An index without entries is a valid, empty listing; value_or turns an error into text that
    // cannot equal it.
    EXPECT_EQ(StoryIndexParser::compactListing(R"({"entries":{}})", "", {}, 0, 10).value_or(""),
              R"({"hasMore":false,"matched":0,"offset":0,"stories":[],"total":0})");
    // HTML instead of JSON has to give an error with its own code, not an empty listing.
    auto unreadable = StoryIndexParser::compactListing("<html>", "", {}, 0, 10);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().code, kStoryIndexUnreadable);
}

} // namespace
