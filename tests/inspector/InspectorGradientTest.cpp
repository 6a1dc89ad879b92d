/*
 * Checks the gradient reader and writer and the geometry of the stop strip. parse() takes a narrow
 * set of linear and radial forms and turns anything else down as a whole, css() writes text that
 * parse() can read, and split() cuts an argument list at its outer commas. The geometry converts
 * between positions in percent and pixels along the strip.
 */
#include "inspector/values/InspectorGradient.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

// Each call makes a new id, so two stops with the same colour and position still compare unequal.
InspectorGradientStop stopAt(double position, InspectorColorValue color = {0, 0, 0, 1}) {
    return {color, position, Uuid::random()};
}

TEST(InspectorGradientTest, ReadsTheNarrowForms) {
    struct Case {
        const char* text;
        std::optional<std::pair<const char*, double>> typeAndAngle;
        std::vector<double> positions;
    };
    const std::pair<const char*, double> linear90{"linear", 90};
    // A linear angle needs the unit deg or a single side, so "to left" is 270, and a missing one
    // is 180. Two or more stops are needed, each with one percentage between 0 and 100 that does
    // not fall below the one before: 60 then 40 fails, 50 twice passes. A single unreadable stop,
    // a trailing comma or an unclosed bracket rejects the whole text. Radial gradients have no
    // angle and report 180.
    for (const Case& test : std::initializer_list<Case>{
             {"linear-gradient(90deg, #000 0%, #fff 100%)", linear90, {0, 100}},
             {"LINEAR-GRADIENT(45DEG, #000 0%, #fff 100%)", std::pair{"linear", 45.0}, {0, 100}},
             {"linear-gradient(-30.5deg, #000 0%, #fff 100%)", std::pair{"linear", -30.5}, {0, 100}},
             {"linear-gradient(#000 0%, #fff 100%)", std::pair{"linear", 180.0}, {0, 100}},
             {"linear-gradient(to left, #000 0%, #fff 100%)", std::pair{"linear", 270.0}, {0, 100}},
             {"linear-gradient(to top right, #000 0%, #fff 100%)", std::nullopt, {}},
             {"linear-gradient(45, #000 0%, #fff 100%)", std::nullopt, {}},
             {"linear-gradient(0.25turn, #000 0%, #fff 100%)", std::nullopt, {}},
             {"linear-gradient(90deg, #000, #fff)", std::nullopt, {}},
             {"linear-gradient(90deg, #000 0%, #fff 100%, )", std::nullopt, {}},
             {"linear-gradient(90deg, #fff 60%, #000 40%)", std::nullopt, {}},
             {"linear-gradient(90deg, #fff 50%, #000 50%)", linear90, {50, 50}},
             {"linear-gradient(90deg, #000 0%)", std::nullopt, {}},
             {"linear-gradient(90deg, rgba(0, 0, 0, 0.5) 0%, red 100%)", std::nullopt, {}},
             {"linear-gradient(90deg, rgba(0, 0, 0, 0.5) 0%, #fff 25.5%)", linear90, {0, 25.5}},
             {"linear-gradient(90deg, #000 0%, #fff 120%)", std::nullopt, {}},
             {"linear-gradient(90deg, #000 0% 10%, #fff 100%)", std::nullopt, {}},
             {"linear-gradient(90deg, #000 0px, #fff 100%)", std::nullopt, {}},
             {"repeating-linear-gradient(90deg, #000 0%, #fff 100%)", std::nullopt, {}},
             {"radial-gradient(circle at center, #000 0%, #fff 100%)", std::pair{"radial", 180.0}, {0, 100}},
             {"radial-gradient(circle, #000 0%, #fff 100%)", std::nullopt, {}},
             {" \n radial-gradient(circle at center, #000 0%, #fff 100%) \t",
              std::pair{"radial", 180.0},
              {0, 100}},
             {"linear-gradient(90deg, #000 0%, #fff 100%", std::nullopt, {}}}) {
        SCOPED_TRACE(test.text);
        auto gradient = InspectorGradient::parse(test.text);
        ASSERT_EQ(gradient.has_value(), test.typeAndAngle.has_value());
        if (!gradient) continue;
        EXPECT_EQ(gradient->type, test.typeAndAngle->first);
        EXPECT_EQ(gradient->angle, test.typeAndAngle->second);
        std::vector<double> positions;
        for (const auto& stop : gradient->stops)
            positions.push_back(stop.position);
        EXPECT_EQ(positions, test.positions);
    }
}

TEST(InspectorGradientTest, EachReadingGivesFreshStopIdentities) {
    auto first = InspectorGradient::parse("linear-gradient(90deg, #000 0%, #fff 100%)");
    auto second = InspectorGradient::parse("linear-gradient(90deg, #000 0%, #fff 100%)");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->stops[0].color, second->stops[0].color);
    // The id takes part in the comparison, so gradients from two readings have to be compared by
    // colours, positions or written text.
    EXPECT_NE(first->stops[0], second->stops[0]);
}

TEST(InspectorGradientTest, WritesSortedClampedStops) {
    InspectorColorValue red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    EXPECT_EQ(InspectorGradient::css("linear", 90, {stopAt(0, red), stopAt(100, blue)}),
              "linear-gradient(90deg, rgba(255, 0, 0, 1) 0%, rgba(0, 0, 255, 1) 100%)");
    // Positions are clamped and then written in rising order: 140 becomes 100 and -3 becomes 0,
    // which puts blue first. The radial form leaves out the angle of 45.
    EXPECT_EQ(InspectorGradient::css("radial", 45, {stopAt(140, red), stopAt(-3, blue)}),
              "radial-gradient(circle at center, rgba(0, 0, 255, 1) 0%, rgba(255, 0, 0, 1) 100%)");
    // A type other than the known two is written as linear. The angle is not wrapped at 360, and
    // positions are rounded to two decimals, 50.556 to 50.56.
    EXPECT_EQ(InspectorGradient::css("conic", 400, {stopAt(100), stopAt(0), stopAt(50.556)}),
              "linear-gradient(400deg, rgba(0, 0, 0, 1) 0%, rgba(0, 0, 0, 1) 50.56%, rgba(0, 0, 0, 1) 100%)");
    // What is written reads back to the same stops.
    std::string written =
        InspectorGradient::css("linear", 33.5, {stopAt(10, red), stopAt(10, blue), stopAt(90)});
    auto read = InspectorGradient::parse(written);
    ASSERT_TRUE(read);
    // Red and blue share position 10, so this also needs stops at equal positions to keep their
    // order through reading and sorting.
    EXPECT_EQ(InspectorGradient::css(read->type, read->angle, read->stops), written);
}

TEST(InspectorGradientTest, SplitsOnlyAtTopLevelCommas) {
    // Commas inside brackets stay with their part, at whatever function they belong to, and
    // leading blanks are not trimmed.
    EXPECT_EQ(InspectorGradient::split("90deg, rgba(0, 0, 0, 1) 0%, color(srgb 1 0 0) 100%"),
              (std::vector<std::string>{"90deg", " rgba(0, 0, 0, 1) 0%", " color(srgb 1 0 0) 100%"}));
    // A trailing comma gives an empty last part and is not dropped silently.
    EXPECT_EQ(InspectorGradient::split("a,"), (std::vector<std::string>{"a", ""}));
}

TEST(GradientStripGeometryTest, HandlesStayInsideAndTapsAvoidStops) {
    // Handle centres stay 7 pixels away from both ends. The 186 pixels left of 200 carry the
    // percentage: 50 gives 7 + 93 = 100, and 100 gives 193.
    EXPECT_EQ(GradientStripGeometry::handleCenterX(0, 200), 7);
    EXPECT_EQ(GradientStripGeometry::handleCenterX(100, 200), 193);
    EXPECT_EQ(GradientStripGeometry::handleCenterX(50, 200), 100);
    std::vector<InspectorGradientStop> stops{stopAt(0), stopAt(100)};
    // A tap at 6 is one pixel from the handle centre of the stop at 0, so it belongs to that stop
    // and adds none.
    EXPECT_FALSE(GradientStripGeometry::addedPosition(6, 200, stops));
    EXPECT_EQ(GradientStripGeometry::addedPosition(100, 200, stops), 50);
    // Travel is measured against the full width, not the 186 pixels between the outermost handles:
    // 40 of 200 is 20 percent, which takes 50 to 70.
    EXPECT_EQ(GradientStripGeometry::draggedPosition(50, 40, 200), 70);
    // 400 pixels would lead to 250 percent, and the result is held at 100.
    EXPECT_EQ(GradientStripGeometry::draggedPosition(50, 400, 200), 100);
    // A strip without a width must not divide by zero; the result still lies between 0 and 100.
    EXPECT_EQ(GradientStripGeometry::positionAt(10, 0), 100);
}

} // namespace
} // namespace morvex
