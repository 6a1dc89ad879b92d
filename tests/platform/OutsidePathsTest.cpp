#include "platform/OutsidePaths.h"

#include <gtest/gtest.h>

using namespace morvex;

namespace {

// UTF-8 letters share their lead byte with the C1 controls (U+0080 to
// U+009F all begin with 0xC2); only the controls are refused.
TEST(OutsidePathsTest, ControlCharactersAreFoundAndShownWhereverTheyStand) {
    struct Case {
        std::string text;
        bool holds;
        std::string shown;
    };
    const Case cases[] = {
        {"/home/ana/Board.morvex", false, "/home/ana/Board.morvex"},
        {"/home/ana/Café ¡olé! ß.morvex", false, "/home/ana/Café ¡olé! ß.morvex"},
        {std::string("a\0b", 3), true, "a\\x00b"},
        {"a\tb\nc\x7F", true, "a\\x09b\\x0Ac\\x7F"},
        {"a\u0085b\u009F", true, "a\\xC2\\x85b\\xC2\\x9F"},
        {"\xC2", false, "\xC2"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(holdsControlCharacter(c.text), c.holds);
        EXPECT_EQ(printablePath(c.text), c.shown);
        EXPECT_EQ(checkPathText(c.text, "The path").has_value(), !c.holds);
    }
}

} // namespace
