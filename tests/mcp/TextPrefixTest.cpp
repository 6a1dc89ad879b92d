/*
 * Checks characterPrefix, which cuts a text after a given number of characters as a reader sees
 * them, not after bytes or code points.
 */
#include "mcp/TextPrefix.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(TextPrefixTest, CountsCharactersAsAReaderDoes) {
    struct Case {
        std::string name;
        std::string text;
        std::size_t count;
        std::string prefix;
    };
    // A cut must not split a character: with combining marks, a count of 2 keeps four code points,
    // since each accent stays with its letter. Counts past the end return the whole text.
    const Case cases[] = {
        {"shorter than the count", "abc", 5, "abc"},
        {"plain letters", "abcdef", 3, "abc"},
        {"letter with a combining mark", "e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301"},
        {"accented letters", "\u00e9t\u00e9", 2, "\u00e9t"},
        {"emoji with a skin tone", "\U0001F44D\U0001F3FDx", 1, "\U0001F44D\U0001F3FD"},
        {"joined family", "\U0001F468\u200D\U0001F469\u200D\U0001F467!", 1,
         "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {"flags", "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 1, "\U0001F1E9\U0001F1EA"},
        {"line break pair", "\r\nx", 1, "\r\n"},
        {"nothing", "abc", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(characterPrefix(c.text, c.count), c.prefix);
    }
}

} // namespace
} // namespace morvex
