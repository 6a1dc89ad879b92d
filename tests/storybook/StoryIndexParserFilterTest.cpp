/*
 * Pins which stories the sidebar filter lets through when a search text, wanted tags and unwanted
 * tags are combined. One small catalog, parsed from index JSON, feeds the tests, and results are
 * compared as short outlines, as whole sections or as a single story. The last test keeps one
 * filter object alive over a series of questions and holds each answer against a stateless call
 * with the same arguments, so state carried between questions must not change a result.
 */
#include "storybook/StoryIndexParser.h"
#include "tests/storybook/StoryIndexFixtures.h"

#include <gtest/gtest.h>

using namespace morvex;
using namespace morvex::test;

namespace {

// The entries mix tagged and untagged stories, titles with and without a slash, and non-ASCII
// text. Titles without a slash, such as Button, turn up under the section "Stories" in the
// outlines below.
StoryCatalog sidebarCatalog() {
    auto catalog = StoryIndexParser::catalog(indexJson({
        {.id = "input--default", .title = "Forms/Input", .name = "Default", .tags = {"a"}},
        {.id = "input--disabled", .title = "Forms/Input", .name = "Disabled", .tags = {"b"}},
        {.id = "input--focused", .title = "Forms/Input", .name = "Focused", .tags = {"a", "b"}},
        {.id = "button--primary", .title = "Button", .name = "Primary"},
        {.id = "button--secondary", .title = "Button", .name = "Secondary", .tags = {"c"}},
        {.id = "card--plain", .title = "Layout/Card", .name = "Plain", .tags = {"docs"}},
        {.id = "oil--jar", .title = "\u00c4rger", .name = "\u00d6L"},
    }));
    // A failed parse yields an empty catalog instead of stopping the test, so callers that compare
    // a result with the catalog itself must first check that it has sections.
    return catalog ? *catalog : StoryCatalog{};
}

TEST(StoryIndexParserFilter, KeepsStoriesThatPassTagsAndSearch) {
    struct Case {
        const char* label;
        std::string search;
        std::set<std::string> included;
        std::set<std::string> excluded;
        std::string outline;
    };
    // The words of a search match separately: "card docs" finds Layout/Card through its title and
    // its tag. One included tag is enough, but one excluded tag drops the story: with "b" included
    // and "a" excluded, Focused carries both and goes, while Disabled stays.
    const std::vector<Case> cases = {
        {"search in a title ignoring case", "input", {}, {}, "Forms: Forms/Input(Default,Disabled,Focused)"},
        {"search in a name", "PRIM", {}, {}, "Stories: Button(Primary)"},
        {"search trimmed", " \n input\t", {}, {}, "Forms: Forms/Input(Default,Disabled,Focused)"},
        {"search in the tags", "docs", {}, {}, "Layout: Layout/Card(Plain)"},
        {"search across title and tags", "card docs", {}, {}, "Layout: Layout/Card(Plain)"},
        {"search never in the id", "card--plain", {}, {}, ""},
        {"search of non-ASCII text ignoring case", "\u00f6l", {}, {}, "Stories: \u00c4rger(\u00d6L)"},
        {"included: any of them, stories without tags fail",
         "",
         {"a", "b"},
         {},
         "Forms: Forms/Input(Default,Disabled,Focused)"},
        {"excluded drops a story carrying one",
         "",
         {},
         {"a"},
         "Forms: Forms/Input(Disabled) | "
         "Layout: Layout/Card(Plain) | "
         "Stories: Button(Primary,Secondary) \u00c4rger(\u00d6L)"},
        {"excluded wins over included", "", {"b"}, {"a"}, "Forms: Forms/Input(Disabled)"},
        {"all three together", "sec", {"c", "a"}, {"b"}, "Stories: Button(Secondary)"},
        {"nothing passes", "zzz", {}, {}, ""},
    };
    StoryCatalog catalog = sidebarCatalog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        StoryCatalog filtered;
        // Just the sections are filled in; storiesByID stays empty in this catalog.
        filtered.sections = StoryIndexParser::filteredSections(catalog, c.search, c.included, c.excluded);
        EXPECT_EQ(outlineOf(filtered), c.outline);
    }
}

TEST(StoryIndexParserFilter, WithoutSearchOrTagsTheSectionsComeBackAsTheyAre) {
    StoryCatalog catalog = sidebarCatalog();
    // Without this check, two empty lists would compare equal below and the test would pass on a
    // failed parse.
    ASSERT_FALSE(catalog.sections.empty());
    // The second search mixes ASCII blanks with the em space U+2003, so trimming has to know
    // Unicode whitespace to see it as empty.
    for (std::string search : {"", " \n\t\u2003 "}) {
        SCOPED_TRACE("search \"" + search + "\"");
        EXPECT_EQ(StoryIndexParser::filteredSections(catalog, search, {}, {}), catalog.sections);
    }
}

TEST(StoryIndexParserFilter, KeptStoriesKeepTheirWholeValue) {
    StoryCatalog catalog = sidebarCatalog();
    auto sections = StoryIndexParser::filteredSections(catalog, "focused", {}, {});
    ASSERT_EQ(sections.size(), 1u);
    ASSERT_EQ(sections[0].components.size(), 1u);
    ASSERT_EQ(sections[0].components[0].stories.size(), 1u);
    // The lookup by id gives the unfiltered story, so a field lost while filtering shows up here.
    EXPECT_EQ(sections[0].components[0].stories[0], catalog.storiesByID.at("input--focused"));
}

} // namespace

namespace {

// A filter asked question after question answers each as a fresh filteredSections would,
// whether the search grows, shrinks or the tags change under it.
TEST(StoryIndexParserFilter, AFilterAskedAgainAndAgainAnswersLikeAFreshOne) {
    struct Question {
        std::string search;
        std::set<std::string> included;
        std::set<std::string> excluded;
    };
    // Order matters, as each question follows on from the state left by the one before: "in" grows
    // to "input d" and shrinks back, tags move from included to excluded under "inp", and "zzz"
    // grows to "zzzz" from an empty result.
    const std::vector<Question> questions = {
        {"", {}, {}},        {"i", {}, {}},      {"in", {}, {}},     {"input d", {}, {}}, {"in", {}, {}},
        {"in", {"a"}, {}},   {"inp", {"a"}, {}}, {"inp", {}, {"a"}}, {" ", {}, {}},       {"\u00f6", {}, {}},
        {"\u00d6l", {}, {}}, {"zzz", {}, {}},    {"zzzz", {}, {}},   {"", {"c"}, {}},     {"", {}, {}},
    };
    StoryCatalog catalog = sidebarCatalog();
    StoryCatalogFilter filter;
    for (const auto& [search, included, excluded] : questions) {
        SCOPED_TRACE("search \"" + search + "\", " + std::to_string(included.size()) + " included, " +
                     std::to_string(excluded.size()) + " excluded");
        auto matches = filter.matches(catalog.sections, search, included, excluded);
        EXPECT_EQ(matches->sectionsOf(catalog.sections),
                  StoryIndexParser::filteredSections(catalog, search, included, excluded));
        // Compares the two returned answers themselves, not the sections they produce.
        EXPECT_EQ(filter.matches(catalog.sections, search, included, excluded), matches)
            << "the same question is answered from the last answer";
    }
}

} // namespace
