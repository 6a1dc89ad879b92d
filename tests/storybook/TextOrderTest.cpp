/*
 * Checks the text helpers for comparing, sorting and searching names. Plain order and equality
 * work on composed text and keep case apart, the sort key and the folded text ignore case, and
 * bytes that are not UTF-8 pass through unchanged.
 */
#include "storybook/TextOrder.h"

#include <gtest/gtest.h>

using namespace morvex;

namespace {

TEST(TextOrder, PlainOrderIsByCodePointsOfComposedText) {
    struct Case {
        std::string a;
        std::string b;
        bool less;
        bool equal;
    };
    // Z (U+005A) sorts before a (U+0061), so capitals come first. Without composing, the plain e
    // of the two-part é would sort before f, and the Caff row would turn true.
    const std::vector<Case> cases = {
        {"Zebra", "apple", true, false},
        {"apple", "Zebra", false, false},
        {"Stories", "atoms", true, false},
        {"a", "a", false, true},
        {"", "a", true, false},
        {"Caf\u00e9", "Cafe\u0301", false, true},
        {"Cafe\u0301", "Caf\u00e9", false, true},
        {"Cafe\u0301", "Caff", false, false}, // é (U+00E9) after f once composed
        {"Button", "button", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(plainLess(c.a, c.b), c.less);
        EXPECT_EQ(textEqual(c.a, c.b), c.equal);
    }
}

TEST(TextOrder, SortKeyIgnoresCase) {
    EXPECT_LT(caseInsensitiveSortKey("alpha"), caseInsensitiveSortKey("Beta"));
    EXPECT_LT(caseInsensitiveSortKey("Beta"), caseInsensitiveSortKey("gamma"));
    EXPECT_EQ(caseInsensitiveSortKey("Primary"), caseInsensitiveSortKey("PRIMARY"));
    EXPECT_EQ(caseInsensitiveSortKey("\u00c9t\u00e9"), caseInsensitiveSortKey("\u00e9T\u00c9"));
}

TEST(TextOrder, ContainsIgnoresCaseAndNormalisation) {
    struct Case {
        std::string haystack;
        std::string needle;
        bool contains;
    };
    const std::vector<Case> cases = {
        {"Primary Button", "button", true}, {"Primary Button", "BUTTON", true},
        {"CAFE\u0301", "caf\u00e9", true},  {"Stra\u00dfe", "STRASSE", true},
        {"Primary", "secondary", false},    {"anything", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.haystack + " / " + c.needle);
        // The needle must be folded by the caller, while the haystack goes in as it is; ß folds to
        // ss, which is why STRASSE is found.
        EXPECT_EQ(containsFolded(c.haystack, foldedText(c.needle)), c.contains);
    }
}

TEST(TextOrder, TextThatIsNotUTF8IsLeftAsItIs) {
    // The byte 0xFF can't occur in UTF-8 text.
    const std::string broken = "a\xff";
    EXPECT_EQ(composedText(broken), broken);
    EXPECT_EQ(foldedText(broken), broken);
    EXPECT_TRUE(textEqual(broken, broken));
}

} // namespace
