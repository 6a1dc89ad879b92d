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

// What no project can hold is refused from the text alone, before a project
// is even connected; what depends on the files is left to the reader.
TEST(OutsidePathsTest, ProjectPathTextNamingAHiddenNameOrClimbingOutIsRefused) {
    struct Case {
        std::string text;
        std::string code;
    };
    const Case cases[] = {
        {"src/styles.css", ""},
        {"./src/styles.css", ""},
        {"/src/styles.css", ""},
        {"src/../styles.css", ""},
        {"src/missing.css", ""},
        {"", ""},
        {".git/x.css", "path.hidden"},
        {".env", "path.hidden"},
        {"src/.theme/x.css", "path.hidden"},
        {"../secret.css", "path.outside"},
        {"src/../../secret.css", "path.outside"},
        {"a\nb.css", "path.control"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto checked = checkProjectPathText(c.text, "The stylesheetPath");
        EXPECT_EQ(checked ? std::string() : checked.error().code, c.code);
    }
    EXPECT_EQ(checkProjectPathText(".git/x.css", "The stylesheetPath").error().message,
              "The stylesheetPath “.git/x.css” names a hidden file or folder of the project.");
}

} // namespace
