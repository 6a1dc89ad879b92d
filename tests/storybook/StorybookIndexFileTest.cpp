/*
 * Pins down which bytes StorybookIndexFile::decode accepts and what it gives back. Rows of JSON
 * text go in; either the whole document is refused with kStoryIndexUnreadable and a message, or a
 * list of entries comes out. The required members and the kinds of the known optional ones are
 * checked strictly, while other members may hold nearly anything. Where a name is repeated the
 * later value counts, and entries keep the order of the document.
 */
#include "storybook/StorybookIndexFile.h"

#include <gtest/gtest.h>

using namespace morvex;

namespace {

// A complete entry with `members` added after the required ones; a later
// member of the same name replaces the earlier one.
std::string indexWithEntry(const std::string& members) {
    // The members text must be empty or begin with a comma, because it is pasted straight after
    // the title. With ,"name":null the entry holds name twice, first "A" and then null, so a row
    // can spoil one member without spelling out the others.
    return R"({"entries":{"k":{"type":"story","id":"a","name":"A","title":"T")" + members + "}}}";
}

TEST(StorybookIndexFile, RefusesAnythingButAnIndexAsAWhole) {
    struct Case {
        const char* label;
        std::string bytes;
    };
    // Being replaced does not excuse a bad entry: the entries object holding "k":1 refuses the
    // document although an empty object follows it. The -1e400 row shows a limit on skipped
    // members too, since that number does not fit a double.
    const std::vector<Case> cases = {
        {"empty input", ""},
        {"not JSON", "<!doctype html><html></html>"},
        {"truncated", R"({"entries":{"k":{"type":"story")"},
        {"trailing text", R"({"entries":{}} x)"},
        {"an array", R"([{"entries":{}}])"},
        {"a string", R"("entries")"},
        {"no entries", R"({"v":5})"},
        {"entries null", R"({"entries":null})"},
        {"entries a list", R"({"entries":[]})"},
        {"a later null entries replaces the object", R"({"entries":{},"entries":null})"},
        {"entry not an object", R"({"entries":{"k":"story"}})"},
        {"type missing", R"({"entries":{"k":{"id":"a","name":"A","title":"T"}}})"},
        {"id missing", R"({"entries":{"k":{"type":"story","name":"A","title":"T"}}})"},
        {"name null", indexWithEntry(R"(,"name":null)")},
        {"title a number", indexWithEntry(R"(,"title":3)")},
        {"id an object", indexWithEntry(R"(,"id":{"x":1})")},
        {"importPath a number", indexWithEntry(R"(,"importPath":1)")},
        {"componentPath true", indexWithEntry(R"(,"componentPath":true)")},
        {"tags a text", indexWithEntry(R"(,"tags":"dev")")},
        {"a number among the tags", indexWithEntry(R"(,"tags":["dev",3])")},
        {"null among the tags", indexWithEntry(R"(,"tags":["dev",null])")},
        {"a list among the tags", indexWithEntry(R"(,"tags":[["dev"]])")},
        {"a bad entry of another type", R"({"entries":{"k":{"type":"docs","id":"a","name":"A"}}})"},
        {"text that is not UTF-8", "{\"entries\":{\"k\":{\"type\":\"story\",\"id\":\"a\xff\",\"name\":\"A\","
                                   "\"title\":\"T\"}}}"},
        {"a lone surrogate", indexWithEntry(R"(,"name":"\udc00")")},
        {"a number beyond the double range", indexWithEntry(R"(,"huge":-1e400)")},
        {"a bad entry in an earlier entries object", R"({"entries":{"k":1},"entries":{}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto file = StorybookIndexFile::decode(c.bytes);
        // Stops the test if the bytes were decoded after all, because error() may be read only
        // when there is no value.
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().code, kStoryIndexUnreadable);
        EXPECT_FALSE(file.error().message.empty());
    }
}

TEST(StorybookIndexFile, ReadsEntriesWhateverElseTheDocumentHolds) {
    struct Case {
        const char* label;
        std::string bytes;
        // Nothing here means that the entry has no such member; for tags, an empty list is a
        // different result from missing tags.
        std::optional<std::string> importPath;
        std::optional<std::vector<std::string>> tags;
    };
    // Every row has to decode to the same single entry (story, a, A, T), so that only its
    // surroundings vary. The 30-digit number overflows 64 bits but is about 1.2e29, which a double
    // can hold, unlike the refused -1e400. In the repeated-member row the id goes a, b, a, and the
    // last one counts.
    const std::vector<Case> cases = {
        {"only the required members", indexWithEntry(""), std::nullopt, std::nullopt},
        {"null optional members count as missing", indexWithEntry(R"(,"importPath":null,"tags":null)"),
         std::nullopt, std::nullopt},
        {"empty tags", indexWithEntry(R"(,"tags":[])"), std::nullopt, std::vector<std::string>{}},
        {"members of every shape are skipped",
         indexWithEntry(R"(,"parameters":{"a":[1,{"tags":3,"id":null}],"b":{}},"exportName":"A","n":[],)"
                        R"("importPath":"./a.tsx","tags":["x","x"],"flag":false,"z":-1.5e3)"),
         "./a.tsx", std::vector<std::string>{"x", "x"}},
        {"top-level members of every shape are skipped",
         R"({"v":5,"meta":{"entries":7},"list":[{"entries":null}],"entries":{"k":{"title":"T","name":"A",)"
         R"("id":"a","type":"story"}},"after":null})",
         std::nullopt, std::nullopt},
        {"a later member replaces an earlier one",
         indexWithEntry(R"(,"id":"b","tags":["x"],"tags":["y"],"id":"a")"), std::nullopt,
         std::vector<std::string>{"y"}},
        {"a later entries object replaces an earlier one",
         R"({"entries":{"x":{"type":"docs","id":"z","name":"Z","title":"Z"}},)"
         R"("entries":{"k":{"type":"story","id":"a","name":"A","title":"T"}}})",
         std::nullopt, std::nullopt},
        {"escaped member names", R"({"entries":{"k":{"\u0074ype":"story","id":"a","name":"A","title":"T"}}})",
         std::nullopt, std::nullopt},
        {"a number beyond 64 bits in a skipped member",
         indexWithEntry(R"(,"big":123456789012345678901234567890)"), std::nullopt, std::nullopt},
        {"nesting deeper than 512 levels in a skipped member",
         indexWithEntry(",\"deep\":" + std::string(600, '[') + std::string(600, ']')), std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto file = StorybookIndexFile::decode(c.bytes);
        ASSERT_TRUE(file) << file.error().message;
        // A count of one also shows that the replaced entries object left nothing behind: its x
        // entry must be gone, not joined by k.
        ASSERT_EQ(file->entries.size(), 1u);
        const auto& entry = file->entries[0];
        EXPECT_EQ(entry.type, "story");
        EXPECT_EQ(entry.id, "a");
        EXPECT_EQ(entry.name, "A");
        EXPECT_EQ(entry.title, "T");
        EXPECT_EQ(entry.importPath, c.importPath);
        EXPECT_EQ(entry.componentPath, std::nullopt);
        EXPECT_EQ(entry.tags, c.tags);
    }
}

// The keys run z, a, m, so collecting the entries in a sorted map would give the names 2, 3, 1
// instead of 1, 2, 3. The id "first" appears twice and both entries stay, so callers can't take
// ids as unique.
TEST(StorybookIndexFile, KeepsEntriesInDocumentOrderAndIgnoresTheirKeys) {
    auto file = StorybookIndexFile::decode(R"({"entries":{
        "z":{"type":"story","id":"first","name":"1","title":"T"},
        "a":{"type":"docs","id":"second","name":"2","title":"T"},
        "m":{"type":"story","id":"first","name":"3","title":"T","componentPath":"./C.tsx"}}})");
    ASSERT_TRUE(file) << file.error().message;
    ASSERT_EQ(file->entries.size(), 3u);
    EXPECT_EQ(file->entries[0].name, "1");
    EXPECT_EQ(file->entries[1].type, "docs");
    EXPECT_EQ(file->entries[2].id, "first");
    EXPECT_EQ(file->entries[2].componentPath, "./C.tsx");
}

} // namespace
