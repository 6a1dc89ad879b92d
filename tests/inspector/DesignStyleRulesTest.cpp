/*
 * Checks the functions that turn CSS values into inspector text and flags, and user entries back
 * into CSS. Most tests walk a table in which a row holds an input and the expected result, and the
 * rows don't depend on one another. "Mixed" runs through the tables as a value that is passed on
 * as text and never read as a number. Functions that write CSS return no value when they can't use
 * the entry or the old value.
 */
#include "inspector/values/DesignBoxSpacing.h"
#include "inspector/values/DesignStylePredicates.h"
#include "inspector/values/DesignStyleValues.h"

#include <array>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace morvex {
namespace {

// A property that is not reported counts as off, while "Mixed" turns fill and border on. A
// transparent colour still counts as a fill when a gradient is set, and a border needs only one
// side above zero, as in "0px 2px". The keywords "currentcolor" and "medium" count as off.
TEST(DesignStylePredicatesTest, SwitchableSectionsFollowTheReportedStyles) {
    struct Case {
        StringMap styles;
        bool fill;
        bool border;
        bool shadow;
    };
    for (const Case& test : std::initializer_list<Case>{
             {{}, false, false, false},
             {{{"background-color", "rgba(0, 0, 0, 0)"}, {"background-image", "none"}}, false, false, false},
             {{{"background-color", "rgba(0, 0, 0, 0)"}, {"background-image", "linear-gradient(red, blue)"}},
              true,
              false,
              false},
             {{{"background-color", "rgb(255, 255, 255)"}}, true, false, false},
             {{{"background-color", "Mixed"}}, true, false, false},
             {{{"background-color", "currentcolor"}}, false, false, false},
             {{{"border-width", "0px"}}, false, false, false},
             {{{"border-width", "0px 2px"}}, false, true, false},
             {{{"border-width", "Mixed"}}, false, true, false},
             {{{"border-width", "medium"}}, false, false, false},
             {{{"box-shadow", "none"}}, false, false, false},
             {{{"box-shadow", "rgb(0, 0, 0) 0px 4px 16px 0px"}}, false, false, true},
         }) {
        // Labels a failure with the whole style map, since the rows have no names.
        SCOPED_TRACE(testing::PrintToString(test.styles));
        EXPECT_EQ(DesignStylePredicates::hasFill(test.styles), test.fill);
        EXPECT_EQ(DesignStylePredicates::hasBorder(test.styles), test.border);
        EXPECT_EQ(DesignStylePredicates::hasShadow(test.styles), test.shadow);
    }
}

TEST(DesignStylePredicatesTest, LayoutRowsAndContainersFollowDisplayAndKind) {
    struct Case {
        const char* display;
        bool flex;
        bool flexOrGrid;
    };
    for (const Case& test : std::initializer_list<Case>{{"flex", true, true},
                                                        {"inline-flex", true, true},
                                                        {"grid", false, true},
                                                        {"inline-grid", false, true},
                                                        {"block", false, false},
                                                        {"Mixed", false, false}}) {
        SCOPED_TRACE(test.display);
        StringMap styles{{"display", test.display}};
        EXPECT_EQ(DesignStylePredicates::usesFlex(styles), test.flex);
        EXPECT_EQ(DesignStylePredicates::usesFlexOrGrid(styles), test.flexOrGrid);
    }
    // No display value at all is treated like "block".
    EXPECT_FALSE(DesignStylePredicates::usesFlexOrGrid({}));

    DesignEditorSelection box{.id = "n-0", .tag = "div"};
    EXPECT_TRUE(DesignStylePredicates::isContainer(box));
    // Only the tag changes on the same selection, so the tag alone is what stops these from being
    // containers.
    for (const char* tag : {"svg", "path", "input", "hr", "video"}) {
        box.tag = tag;
        EXPECT_FALSE(DesignStylePredicates::isContainer(box)) << tag;
    }
    // Unlike the bare div, this selection carries text, and the image below carries a source;
    // neither can hold children.
    DesignEditorSelection paragraph{.id = "n-1", .tag = "p", .text = "Hello"};
    EXPECT_FALSE(DesignStylePredicates::isContainer(paragraph));
    DesignEditorSelection image{.id = "n-2", .tag = "img", .imageSource = "https://example.com/a.png"};
    EXPECT_FALSE(DesignStylePredicates::isContainer(image));
}

// Side numbers follow the order of the CSS shorthand: 0 top, 1 right, 2 bottom, 3 left.
constexpr std::array<int, 2> kHorizontal = {1, 3};
constexpr std::array<int, 2> kVertical = {0, 2};

// The shorthand is first spread over four sides by the CSS rules: "1px 2px 3px" becomes 1, 2, 3,
// 2, as left copies right. An axis shows a value only if its two sides agree, so here horizontal
// is 2 and vertical, 1 against 3, is "Mixed". Pixels lose their unit, while other units such as 5%
// keep it.
TEST(DesignBoxSpacingTest, FieldsShowSidesAndAxesOfTheShorthand) {
    struct Case {
        const char* css;
        std::array<const char*, 4> sides;
        const char* horizontal;
        const char* vertical;
    };
    for (const Case& test : std::initializer_list<Case>{
             {"0", {"0", "0", "0", "0"}, "0", "0"},
             {"0px", {"0", "0", "0", "0"}, "0", "0"},
             {"8px 16px", {"8", "16", "8", "16"}, "16", "8"},
             {"1px 2px 3px", {"1", "2", "3", "2"}, "2", "Mixed"},
             {"4px 8px 12px 16px", {"4", "8", "12", "16"}, "Mixed", "Mixed"},
             {"auto 5%", {"Auto", "5%", "Auto", "5%"}, "5%", "Auto"},
             {"Mixed", {"Mixed", "Mixed", "Mixed", "Mixed"}, "Mixed", "Mixed"},
             {"", {"Mixed", "Mixed", "Mixed", "Mixed"}, "Mixed", "Mixed"},
         }) {
        SCOPED_TRACE(test.css);
        for (int side = 0; side < 4; ++side)
            EXPECT_EQ(DesignBoxSpacing::sideText(test.css, side), test.sides[side]);
        EXPECT_EQ(DesignBoxSpacing::sidesText(test.css, kHorizontal), test.horizontal);
        EXPECT_EQ(DesignBoxSpacing::sidesText(test.css, kVertical), test.vertical);
    }
}

// The old value is spread over four sides, the listed sides are replaced and all four are written
// out. For "8px 16px" with sides 1 and 3 set to 20, the sides 8, 16, 8, 16 become "8px 20px 8px
// 20px". Untouched sides keep their own spelling, which is why "0" stays without a unit.
TEST(DesignBoxSpacingTest, EntriesWriteTheFourValueShorthand) {
    struct Case {
        const char* css;
        std::vector<int> sides;
        const char* entry;
        // No value means that nothing can be written. "Mixed" gives this even for a single side,
        // because the sides to be kept are unknown. When all four sides are replaced nothing old
        // is kept, so even a text of five values gives a result.
        std::optional<std::string> shorthand;
    };
    for (const Case& test : std::initializer_list<Case>{
             {"0px", {0, 2}, "12", "12px 0px 12px 0px"},
             {"8px 16px", {1, 3}, "20", "8px 20px 8px 20px"},
             {"8px 16px", {0}, "4", "4px 16px 8px 16px"},
             {"4px 8px 12px 16px", {1, 3}, "10", "4px 10px 12px 10px"},
             {"0", {3}, "1.5em", "0 0 0 1.5em"},
             {"0", {1}, "AUTO", "0 auto 0 0"},
             {"0", {0}, "12.50", "12.5px 0 0 0"},
             {"Mixed", {1, 3}, "10", std::nullopt},
             {"Mixed", {0}, "10", std::nullopt},
             {"1px 2px 3px 4px 5px", {0, 1, 2, 3}, "10", "10px 10px 10px 10px"},
         }) {
        SCOPED_TRACE(std::string(test.css) + " ← " + test.entry);
        // A bare number gets px and loses trailing zeros ("12.50" gives 12.5px), a unit is kept,
        // and "AUTO" is written in lower case.
        EXPECT_EQ(DesignBoxSpacing::withSides(test.css, test.sides, test.entry), test.shorthand);
    }
}

// A missing opacity shows as 100, the CSS default of fully opaque.
TEST(DesignStyleValuesTest, OpacityIsShownInPercentAndWrittenAsAFraction) {
    EXPECT_EQ(DesignStyleValues::opacityPercent(std::nullopt), "100");
    EXPECT_EQ(DesignStyleValues::opacityPercent("0.35"), "35");
    EXPECT_EQ(DesignStyleValues::opacityPercent("Mixed"), "Mixed");
    struct Case {
        const char* entry;
        std::optional<std::string> fraction;
    };
    // Entries outside 0 to 100 are pulled to the nearest end, so 150 gives 1 and -20 gives 0. The
    // fraction is rounded to two decimals: 12.345 is 0.12345 and is written as 0.12. "inf" is
    // refused although common number parsers accept it.
    for (const Case& test : std::initializer_list<Case>{{"80", "0.8"},
                                                        {"80%", "0.8"},
                                                        {"150", "1"},
                                                        {"-20", "0"},
                                                        {"12.345", "0.12"},
                                                        {"abc", std::nullopt},
                                                        {"%", std::nullopt},
                                                        {"inf", std::nullopt}}) {
        SCOPED_TRACE(test.entry);
        EXPECT_EQ(DesignStyleValues::opacityFromPercent(test.entry), test.fraction);
    }
}

TEST(DesignStyleValuesTest, ScaleIsShownInPercentAndOnlyPositiveFactorsAreWritten) {
    struct Shown {
        std::optional<std::string_view> scale;
        const char* text;
    };
    // Two factors that differ, as in "1.5 2", have no single percentage and show as "Mixed".
    for (const Shown& test : std::initializer_list<Shown>{{std::nullopt, "100"},
                                                          {"none", "100"},
                                                          {"1.5", "150"},
                                                          {"0.33", "33"},
                                                          {"1.5 2", "Mixed"},
                                                          {"Mixed", "Mixed"}}) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(DesignStyleValues::scalePercent(test.scale), test.text);
    }
    struct Entry {
        const char* entry;
        std::optional<std::string> factor;
    };
    // Unlike opacity, scale has no cap at 100, and zero or negative entries are refused instead of
    // being pulled to a limit. 33.3 is 0.333 and is written as 0.33.
    for (const Entry& test : std::initializer_list<Entry>{{"150", "1.5"},
                                                          {"50%", "0.5"},
                                                          {"33.3", "0.33"},
                                                          {"0", std::nullopt},
                                                          {"-20", std::nullopt},
                                                          {"big", std::nullopt}}) {
        SCOPED_TRACE(test.entry);
        EXPECT_EQ(DesignStyleValues::scaleFromPercent(test.entry), test.factor);
    }
}

TEST(DesignStyleValuesTest, RadiusSliderSitsOnNumbersAndWritesWholePixels) {
    EXPECT_EQ(DesignStyleValues::radiusSliderPosition("12"), 12);
    // The slider ends at 100, so a larger radius parks it there without an error.
    EXPECT_EQ(DesignStyleValues::radiusSliderPosition("250"), 100);
    // Text that is not a plain number puts the slider at its start; 50% is no pixel count, so it
    // must not land at 50.
    for (const char* text : {"Mixed", "Auto", "50%"})
        EXPECT_EQ(DesignStyleValues::radiusSliderPosition(text), 0);
    EXPECT_EQ(DesignStyleValues::radiusFromSlider(33.4), "33px");
    EXPECT_EQ(DesignStyleValues::radiusFromSlider(33.5), "34px");
    // Halves go up: 12.5 gives 13, where rounding to the nearest even number would give 12.
    EXPECT_EQ(DesignStyleValues::radiusFromSlider(12.5), "13px");
}

} // namespace
} // namespace morvex
