/*
 * Feeds index documents to the parser and checks the catalog it builds: which entries are kept,
 * how they fall into sections and component groups, and how each level is ordered. Entries are
 * written through indexJson where the document's shape does not matter and as raw JSON where it
 * does. The lookup of a single story is held against the full catalog, since both must agree on
 * which entry an id stands for.
 */
#include "storybook/StoryIndexParser.h"
#include "storybook/StorybookIndexFile.h"
#include "tests/storybook/StoryIndexFixtures.h"

#include <gtest/gtest.h>

using namespace morvex;
using namespace morvex::test;

namespace {

// Docs entries and canvas stories vanish entirely, along with the canvas stories' tags. A design
// page takes a middle path: it stays in the id lookup but is listed in no section. A tag that it
// alone carries, such as private, is not offered, while shared survives because an ordinary story
// has it too.
TEST(StoryIndexParserCatalog, GroupsSectionsAndHidesWhatTheCanvasMustNotList) {
    struct Case {
        const char* label;
        // For a repeated id, entries are filtered before the first one wins, so a canvas story
        // listed first does not block a later visible entry with the same id.
        std::vector<IndexEntry> entries;
        std::string outline;
        std::string ids;
        // Tags appear once each in plain order: b, B, a, b on one story and a, c on another give
        // B,a,b,c. An accented letter written as one code point (U+00E9) or as e followed by
        // U+0301 counts as the same text, for tags as well as for titles, and the spelling met
        // first is kept.
        std::string tags;
    };
    // The order differs by level. Sections and groups sort by plain code order, so UI/Z comes
    // before UI/a/Deep and UI/b, and the section atoms comes after Stories. Story names within a
    // group follow the locale and ignore case, which gives alpha, Beta, gamma; plain order would
    // put Beta first.
    const std::vector<Case> cases = {
        {"no entries", {}, "", "", ""},
        {"only docs entries",
         {{.id = "button--docs", .title = "Button", .name = "Docs", .type = "docs"}},
         "",
         "",
         ""},
        {"one story without a section",
         {{.id = "button--primary", .title = "Button", .name = "Primary", .tags = {"dev"}}},
         "Stories: Button(Primary)",
         "button--primary",
         "dev"},
        {"canvas stories are found nowhere",
         {{.id = "a--one", .title = "A", .name = "One", .tags = {"x"}},
          {.id = "canvas--page", .title = "Canvas", .name = "Page", .tags = {"y", "morvex-canvas"}}},
         "Stories: A(One)",
         "a--one",
         "x"},
        {"design pages only in the lookup, their own tags hidden",
         {{.id = "a--one", .title = "Forms/A", .name = "One", .tags = {"shared"}},
          {.id = "morvex-design-pages--preview",
           .title = "Morvex/Design pages",
           .name = "Preview",
           .tags = {"design-page", "shared", "private"}}},
         "Forms: Forms/A(One)",
         "a--one,morvex-design-pages--preview",
         "shared"},
        {"titles differing in case are two groups, upper case first",
         {{.id = "l--b", .title = "button", .name = "B"}, {.id = "u--a", .title = "Button", .name = "A"}},
         "Stories: Button(A) button(B)",
         "l--b,u--a",
         ""},
        {"names in locale order ignoring case",
         {{.id = "x--gamma", .title = "X", .name = "gamma"},
          {.id = "x--beta", .title = "X", .name = "Beta"},
          {.id = "x--alpha", .title = "X", .name = "alpha"}},
         "Stories: X(alpha,Beta,gamma)",
         "x--alpha,x--beta,x--gamma",
         ""},
        {"sections in plain order",
         {{.id = "a", .title = "atoms/Dot", .name = "A"},
          {.id = "b", .title = "Badge", .name = "B"},
          {.id = "c", .title = "Forms/Input", .name = "C"}},
         "Forms: Forms/Input(C) | Stories: Badge(B) | atoms: atoms/Dot(A)",
         "a,b,c",
         ""},
        {"groups of a section in plain order of their titles",
         {{.id = "a", .title = "UI/b", .name = "A"},
          {.id = "b", .title = "UI/Z", .name = "B"},
          {.id = "c", .title = "UI/a/Deep", .name = "C"}},
         "UI: UI/Z(B) UI/a/Deep(C) UI/b(A)",
         "a,b,c",
         ""},
        {"a Stories/ title joins the default section",
         {{.id = "a", .title = "Stories/Button", .name = "A"}, {.id = "b", .title = "Card", .name = "B"}},
         "Stories: Card(B) Stories/Button(A)",
         "a,b",
         ""},
        {"the first entry of a repeated id wins everywhere",
         {{.id = "dup", .title = "First", .name = "One", .tags = {"first"}, .key = "k1"},
          {.id = "dup", .title = "Second", .name = "Two", .tags = {"second"}, .key = "k2"}},
         "Stories: First(One)",
         "dup",
         "first"},
        {"a repeated id whose first entry is a canvas story keeps the second",
         {{.id = "dup", .title = "Hidden", .name = "One", .tags = {"morvex-canvas"}, .key = "k1"},
          {.id = "dup", .title = "Shown", .name = "Two", .key = "k2"}},
         "Stories: Shown(Two)",
         "dup",
         ""},
        {"tags once each in plain order",
         {{.id = "a", .title = "A", .name = "A", .tags = {"b", "B", "a", "b"}},
          {.id = "b", .title = "A", .name = "B", .tags = {"a", "c"}}},
         "Stories: A(A,B)",
         "a,b",
         "B,a,b,c"},
        {"canonically equal titles are one group",
         {{.id = "a", .title = "Caf\u00e9", .name = "A"}, {.id = "b", .title = "Cafe\u0301", .name = "B"}},
         "Stories: Caf\u00e9(A,B)",
         "a,b",
         ""},
        {"canonically equal tags count once",
         {{.id = "a", .title = "A", .name = "A", .tags = {"caf\u00e9"}},
          {.id = "b", .title = "A", .name = "B", .tags = {"cafe\u0301"}}},
         "Stories: A(A,B)",
         "a,b",
         "caf\u00e9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto catalog = StoryIndexParser::catalog(indexJson(c.entries));
        ASSERT_TRUE(catalog) << catalog.error().message;
        // The outline covers what is listed and the ids what can be looked up, so a design page
        // shows as a difference between the two.
        EXPECT_EQ(outlineOf(*catalog), c.outline);
        EXPECT_EQ(idsOf(*catalog), c.ids);
        EXPECT_EQ(joined(catalog->allTags), c.tags);
    }
}

TEST(StoryIndexParserCatalog, SectionIsTheFirstOfTwoOrMoreNonEmptyParts) {
    struct Case {
        std::string title;
        std::string section;
    };
    // Empty parts are dropped before the parts are counted. Components//Button leaves Components
    // and Button, so its section is Components, while /Button and Components/ leave one part each
    // and fall back to Stories. Blanks are not trimmed, which is why the padded section keeps
    // them.
    const std::vector<Case> cases = {
        {"Button", "Stories"},
        {"Components/Button", "Components"},
        {"Components/Forms/Input", "Components"},
        {"/Button", "Stories"},
        {"Components/", "Stories"},
        {"Components//Button", "Components"},
        {"", "Stories"},
        {"//", "Stories"},
        {" Padded /Button", " Padded "},
        {"Stories/Button", "Stories"},
    };
    for (const auto& c : cases) {
        // The quotes make empty and blank-padded titles visible in a failure message.
        SCOPED_TRACE("title \"" + c.title + "\"");
        auto catalog = StoryIndexParser::catalog(indexJson({{.id = "s", .title = c.title, .name = "S"}}));
        ASSERT_TRUE(catalog);
        ASSERT_EQ(catalog->sections.size(), 1u);
        EXPECT_EQ(catalog->sections[0].name, c.section);
        // The group keeps the full title, with its slashes and blanks, even where the section was
        // taken from it.
        EXPECT_EQ(catalog->sections[0].components[0].title, c.title);
    }
}

TEST(StoryIndexParserCatalog, StoryCopiesTheEntryAndSectionsHoldTheLookupValues) {
    auto catalog = StoryIndexParser::catalog(indexJson({
        {.id = "button--primary",
         .title = "Components/Button",
         .name = "Primary",
         .tags = {"dev", "dev", "autodocs"},
         .importPath = "./src/Button.stories.tsx",
         .componentPath = "./src/Button.tsx"},
        {.id = "button--plain", .title = "Components/Button", .name = "Plain"},
    }));
    ASSERT_TRUE(catalog);
    const StoryRef& primary = catalog->storiesByID.at("button--primary");
    // The story's own tags are copied as they are, with dev twice. The once-each rule applies to
    // the catalog's tag list and not to a single story.
    EXPECT_EQ(primary, (StoryRef{"button--primary",
                                 "Primary",
                                 "Components/Button",
                                 "./src/Button.stories.tsx",
                                 "./src/Button.tsx",
                                 {"dev", "dev", "autodocs"}}));
    // Fields absent from the index become nullopt and an empty tag list, not empty strings.
    const StoryRef& plain = catalog->storiesByID.at("button--plain");
    EXPECT_EQ(plain,
              (StoryRef{"button--plain", "Plain", "Components/Button", std::nullopt, std::nullopt, {}}));
    // Sections and lookup each hold story values, so comparing them one by one guards against the
    // two diverging. at() throws if a listed story is missing from the lookup.
    for (const auto& section : catalog->sections)
        for (const auto& group : section.components)
            for (const auto& story : group.stories)
                EXPECT_EQ(story, catalog->storiesByID.at(story.id));
}

TEST(StoryIndexParserCatalog, ReadsTheIndexShapesStorybookServes) {
    struct Case {
        const char* label;
        std::string bytes;
        std::string outline; // empty with `readable` false
        bool readable;
    };
    // Both readable documents have an entries object whose members carry a type, and extra members
    // such as subtype, exportName and storiesImports do no harm. A v3 index fails either because
    // it lists stories instead of entries or, with entries, because the type is absent.
    const std::vector<Case> cases = {
        {"Storybook 10 (v5) entry as served",
         R"({"v":5,"entries":{"components-widget--primary":{"type":"story","subtype":"story",)"
         R"("id":"components-widget--primary","name":"Primary","title":"Components/Widget",)"
         R"("importPath":"./src/Widget.stories.jsx","componentPath":"./src/Widget.jsx",)"
         R"("tags":["dev","test","manifest","autodocs"],"exportName":"Primary"}}})",
         "Components: Components/Widget(Primary)", true},
        {"v4 with a docs entry beside the story",
         R"({"v":4,"entries":{"button--docs":{"id":"button--docs","title":"Button","name":"Docs",)"
         R"("importPath":"./Button.mdx","type":"docs","tags":["docs"],"storiesImports":[]},)"
         R"("button--primary":{"id":"button--primary","title":"Button","name":"Primary",)"
         R"("importPath":"./Button.stories.tsx","type":"story","tags":["story"]}}})",
         "Stories: Button(Primary)", true},
        {"v3 lists \"stories\", not \"entries\"",
         R"({"v":3,"stories":{"button--primary":{"id":"button--primary","title":"Button","name":"Primary",)"
         R"("importPath":"./Button.stories.tsx","kind":"Button","story":"Primary"}}})",
         "", false},
        {"entries without a type (v3 stories as entries)",
         R"({"v":3,"entries":{"button--primary":{"id":"button--primary","title":"Button","name":"Primary"}}})",
         "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto catalog = StoryIndexParser::catalog(c.bytes);
        ASSERT_EQ(catalog.has_value(), c.readable);
        if (catalog) {
            EXPECT_EQ(outlineOf(*catalog), c.outline);
        }
    }
}

TEST(StoryIndexParserCatalog, UnreadableDocumentsFailWithTheDecodingError) {
    // title is the number 7 where text is needed. The document fails instead of skipping the
    // entry, and the message has to name the field so that the fault can be located.
    auto catalog =
        StoryIndexParser::catalog(R"({"entries":{"a":{"type":"story","id":"a","name":"A","title":7}}})");
    ASSERT_FALSE(catalog);
    EXPECT_EQ(catalog.error().code, kStoryIndexUnreadable);
    EXPECT_NE(catalog.error().message.find("\"title\""), std::string::npos) << catalog.error().message;
}

TEST(StoryIndexParserCatalog, OneStoryIsFoundAsTheCatalogWouldHoldIt) {
    struct Case {
        const char* label;
        std::vector<IndexEntry> entries;
        std::optional<std::string> name; // of the story found under "s"
    };
    // The last row puts three entries under one id. The docs entry and the canvas story do not
    // count, so the third is the first match. A design page is found although no section lists it,
    // because the lookup keeps it.
    const std::vector<Case> cases = {
        {"absent", {{.id = "other", .title = "T", .name = "Other"}}, std::nullopt},
        {"a design page", {{.id = "s", .title = "T", .name = "Page", .tags = {"design-page"}}}, "Page"},
        {"the first of a repeated id",
         {{.id = "s", .title = "T", .name = "First", .key = "k1"},
          {.id = "s", .title = "T", .name = "Second", .key = "k2"}},
         "First"},
        {"past entries the catalog drops",
         {{.id = "s", .title = "T", .name = "Docs", .type = "docs", .key = "k1"},
          {.id = "s", .title = "T", .name = "Canvas", .tags = {"morvex-canvas"}, .key = "k2"},
          {.id = "s", .title = "T", .name = "Kept", .key = "k3"}},
         "Kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string index = indexJson(c.entries);
        // The answer has three layers: a failed Result for an unreadable index, an empty optional
        // for an id that is not held, and the story itself. Absence is therefore no error.
        auto story = StoryIndexParser::story(index, "s");
        ASSERT_TRUE(story);
        EXPECT_EQ(*story ? std::optional((*story)->name) : std::nullopt, c.name);
        auto catalog = StoryIndexParser::catalog(index);
        ASSERT_TRUE(catalog);
        auto held = catalog->storiesByID.find("s");
        // The catalog serves as the reference: the single lookup must give an equal story, or
        // nothing where the catalog holds nothing under that id.
        EXPECT_EQ(*story, held == catalog->storiesByID.end() ? std::nullopt : std::optional(held->second));
    }
    // A top-level array is no index document, so this is an error and not a story that was not
    // found.
    EXPECT_FALSE(StoryIndexParser::story("[]", "s"));
}

TEST(StoryIndexParserCatalog, EmptyCatalogHasNothing) {
    // Matches what parsing an index without entries gives, as the first row of the grouping test
    // shows.
    const StoryCatalog& empty = StoryCatalog::empty();
    EXPECT_TRUE(empty.sections.empty());
    EXPECT_TRUE(empty.storiesByID.empty());
    EXPECT_TRUE(empty.allTags.empty());
}

} // namespace
