/*
 * Checks how a border side and a property become a CSS key, and which text is shown for that key
 * from a map of reported styles. The side "all" stands for the shorthand without a side in its
 * name, such as "border-width".
 */
#include "inspector/values/DesignBorderValue.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

TEST(DesignBorderValueTest, KeysFollowTheChosenSide) {
    EXPECT_EQ(DesignBorderValue::key("all", "width"), "border-width");
    EXPECT_EQ(DesignBorderValue::key("top", "width"), "border-top-width");
    EXPECT_EQ(DesignBorderValue::key("left", "color"), "border-left-color");
    EXPECT_EQ(DesignBorderValue::key("bottom", "style"), "border-bottom-style");
}

TEST(DesignBorderValueTest, AllSidesShowTheCommonWidthAndStyleButTheWholeColour) {
    // There is no "border-top-style" here, and the missing key must show as "Mixed" and not fall
    // back to the "solid" of all sides.
    const StringMap styles{
        {"border-width", "1px 0px"},
        {"border-style", "solid"},
        {"border-color", "rgb(0, 0, 0) rgb(255, 0, 0)"},
        {"border-top-width", "1px"},
        {"border-top-color", "rgb(0, 0, 0)"},
    };
    struct Case {
        const char* side;
        const char* property;
        const char* shown;
    };
    for (const Case& test : std::initializer_list<Case>{
             {"all", "width", "Mixed"},
             {"all", "style", "solid"},
             {"all", "color", "rgb(0, 0, 0) rgb(255, 0, 0)"},
             {"top", "width", "1px"},
             {"top", "color", "rgb(0, 0, 0)"},
             // A side the page did not report.
             {"top", "style", "Mixed"},
         }) {
        SCOPED_TRACE(std::string(test.side) + " " + test.property);
        EXPECT_EQ(DesignBorderValue::shown(styles, test.side, test.property), test.shown);
    }
    // Four equal parts are shown as one, while the "1px 0px" above has parts that differ and reads
    // "Mixed". Colours are not reduced in this way.
    EXPECT_EQ(DesignBorderValue::shown({{"border-width", "2px 2px 2px 2px"}}, "all", "width"), "2px");
    EXPECT_EQ(DesignBorderValue::shown({}, "all", "width"), "Mixed");
}

} // namespace
} // namespace morvex
