/*
 * Checks how typed text becomes a frame width or height. One table runs the same inputs through
 * both readers, and a second test parses under a locale whose decimal separator is a comma.
 */
#include "inspector/values/FrameDimension.h"

#include <clocale>
#include <gtest/gtest.h>

namespace morvex::test {
namespace {

TEST(FrameDimensionTest, TypedSizesAreReadWholeAndRaisedToTheFloor) {
    struct Case {
        std::string text;
        std::optional<double> width;
        std::optional<double> height;
    };
    // A finite number below the floor is raised to it, so "50" gives 120 for the width and 100 for
    // the height. Text that is not a finite number from end to end gives nullopt, not the floor.
    const std::vector<Case> cases = {
        {"50", 120, 100},
        {"120.5", 120.5, 120.5},
        {"1e3", 1000, 1000},
        {"0", 120, 100},
        {"-20", 120, 100},
        {"640", 640, 640},
        {"abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"12px", std::nullopt, std::nullopt},
        {" 12", std::nullopt, std::nullopt},
        {"1,5", std::nullopt, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(FrameDimension::width(test.text), test.width);
        EXPECT_EQ(FrameDimension::height(test.text), test.height);
    }
}

TEST(FrameDimensionTest, APointIsTheDecimalSeparatorWhateverTheLanguage) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the next setlocale call may overwrite the string that the pointer
    // refers to.
    std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
    EXPECT_EQ(FrameDimension::parse("320.5"), 320.5);
    EXPECT_EQ(FrameDimension::parse("320,5"), std::nullopt);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
} // namespace morvex::test
