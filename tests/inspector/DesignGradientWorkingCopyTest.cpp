/*
 * Exercises the gradient a panel edits while the page may still be reporting an older one. Each
 * edit is given the shown gradient, changes the working copy and returns the new CSS, or nothing
 * when the edit does not apply. The tests parse CSS into a shown gradient, let a copy follow it,
 * make one edit and then compare both the text and the selected index. The index matters because
 * stops are kept in order of position, so an edit can move the selected stop to another place in
 * the list.
 */
#include "inspector/values/DesignGradientWorkingCopy.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

InspectorGradient shownGradient(const char* css) {
    // A CSS text that does not parse fails the test but still returns an empty gradient, so the
    // caller can go on without reading an empty optional.
    auto gradient = InspectorGradient::parse(css);
    EXPECT_TRUE(gradient) << css;
    return gradient.value_or(InspectorGradient{});
}

// The working copy as the panel holds it after the page reported `css`.
DesignGradientWorkingCopy followed(const InspectorGradient& shown, int selected = 0) {
    // The selection is set before follow, because follow brings it into the range of the shown
    // stops. A helper call with too large an index therefore does not keep that index.
    DesignGradientWorkingCopy copy;
    copy.selected = selected;
    copy.follow(shown);
    return copy;
}

TEST(DesignGradientWorkingCopyTest, ReadsTheEnginesCentredCircleAsTheEditedOne) {
    struct Case {
        const char* image;
        std::optional<const char*> type;
    };
    // A circle counts when it is centred, whether "at center" is written or left out, and neither
    // capitals nor a leading blank matter. Another position, an ellipse, stops without a position,
    // cut-off text and an image that is no gradient all give nothing.
    for (const Case& test : std::initializer_list<Case>{
             {"radial-gradient(circle, rgba(255, 0, 0, 0.5) 0%, rgb(0, 0, 255) 100%)", "radial"},
             {" RADIAL-GRADIENT(circle, #000 0%, #fff 100%)", "radial"},
             {"radial-gradient(circle at center, #000 0%, #fff 100%)", "radial"},
             {"linear-gradient(90deg, #000 0%, #fff 100%)", "linear"},
             {"radial-gradient(circle at top, #000 0%, #fff 100%)", std::nullopt},
             {"radial-gradient(ellipse, #000 0%, #fff 100%)", std::nullopt},
             {"radial-gradient(circle, #000, #fff)", std::nullopt},
             {"radial-gradient(circle,", std::nullopt},
             {"url(a.png)", std::nullopt},
         }) {
        SCOPED_TRACE(test.image);
        auto gradient = DesignGradientWorkingCopy::readShown(test.image);
        ASSERT_EQ(gradient.has_value(), test.type.has_value());
        if (gradient) {
            EXPECT_EQ(gradient->type, *test.type);
        }
    }
}

TEST(DesignGradientWorkingCopyTest, CreatesTwoStopsFromTheFill) {
    struct Case {
        std::optional<InspectorColorValue> base;
        const char* css;
    };
    // The second stop of an opaque fill is its inverse: 255 minus 51, 102 and 153 gives 204, 153
    // and 102. A half transparent fill keeps its colour and fades to an alpha of 0 instead. With
    // no fill the gradient runs from white to black, the same as for a white one.
    for (const Case& test : std::initializer_list<Case>{
             {InspectorColorValue::parse("rgb(51, 102, 153)"),
              "linear-gradient(90deg, rgba(51, 102, 153, 1) 0%, rgba(204, 153, 102, 1) 100%)"},
             {InspectorColorValue::parse("#FFFFFF"),
              "linear-gradient(90deg, rgba(255, 255, 255, 1) 0%, rgba(0, 0, 0, 1) 100%)"},
             {std::nullopt, "linear-gradient(90deg, rgba(255, 255, 255, 1) 0%, rgba(0, 0, 0, 1) 100%)"},
             {InspectorColorValue::parse("rgba(0, 0, 0, 0)"),
              "linear-gradient(90deg, rgba(0, 0, 0, 0) 0%, rgba(0, 0, 0, 0) 100%)"},
             {InspectorColorValue::parse("rgba(10, 20, 30, 0.5)"),
              "linear-gradient(90deg, rgba(10, 20, 30, 0.5) 0%, rgba(10, 20, 30, 0) 100%)"},
         }) {
        SCOPED_TRACE(test.css);
        DesignGradientWorkingCopy copy;
        // These values are left over from an earlier gradient on purpose: creating must replace
        // them with a linear type, 90 degrees and the first stop.
        copy.type = "radial";
        copy.angle = 12;
        copy.selected = 1;
        EXPECT_EQ(copy.create(test.base), test.css);
        EXPECT_EQ(copy.selected, 0);
        EXPECT_EQ(copy.type, "linear");
    }
}

TEST(DesignGradientWorkingCopyTest, ReverseMirrorsAndKeepsTheSelectedStop) {
    // Each position p becomes 100 - p, so the green stop goes from 30% to 70%. The red stop was
    // selected at index 0 and ends at index 2, and the selection goes with it. Comparing the ids
    // shows that it is the same stop and not merely one of the same colour.
    auto shown = shownGradient("linear-gradient(90deg, #f00 0%, #0f0 30%, #00f 100%)");
    auto copy = followed(shown, 0);
    EXPECT_EQ(
        copy.reverse(shown),
        "linear-gradient(90deg, rgba(0, 0, 255, 1) 0%, rgba(0, 255, 0, 1) 70%, rgba(255, 0, 0, 1) 100%)");
    EXPECT_EQ(copy.selected, 2);
    EXPECT_EQ(copy.stops[2].id, shown.stops[0].id);
}

TEST(DesignGradientWorkingCopyTest, StopEditsStartFromTheShownGradient) {
    // The last stop is at 95% and not at 100%, which leaves room to add a stop after it or to move
    // the first one past it.
    const char* css = "linear-gradient(45deg, rgba(0, 0, 0, 1) 0%, rgba(255, 255, 255, 1) 95%)";
    struct Case {
        const char* name;
        int selected;
        std::function<std::optional<std::string>(DesignGradientWorkingCopy&, const InspectorGradient&)> edit;
        std::optional<std::string> css;
        int selectedAfter;
    };
    // An empty result means that the edit was refused, and the selection must then stay as it was.
    // Moving the first stop from 0 to 99.5 puts it behind the one at 95, so the selected index
    // goes from 0 to 1. Typed positions are held within 0 and 100, so "150" becomes 100 and "-5"
    // becomes 0, but angles such as -30 and 400 are written unchanged.
    for (const Case& test : std::initializer_list<Case>{
             {"add after the selected stop stops at 100", 1,
              [](auto&copy, const auto&shown) { return copy.addAfterSelected(shown); },
              "linear-gradient(45deg, rgba(0, 0, 0, 1) 0%, rgba(255, 255, 255, 1) 95%, "
              "rgba(255, 255, 255, 1) 100%)",
              2},
             {"a tap adds the first stop's colour and selects it", 1,
              [](auto&copy, const auto&shown) { return copy.addAt(shown, 50); },
              "linear-gradient(45deg, rgba(0, 0, 0, 1) 0%, rgba(0, 0, 0, 1) 50%, rgba(255, 255, 255, 1) 95%)",
              1},
             {"moving past another stop keeps the selection on it", 0,
              [](auto&copy, const auto&shown) { return copy.move(shown, 0, 99.5); },
              "linear-gradient(45deg, rgba(255, 255, 255, 1) 95%, rgba(0, 0, 0, 1) 99.5%)", 1},
             {"two stops at one place keep their order", 1,
              [](auto&copy, const auto&shown) { return copy.move(shown, 1, 0); },
              "linear-gradient(45deg, rgba(0, 0, 0, 1) 0%, rgba(255, 255, 255, 1) 0%)", 1},
             {"position is clamped above", 0,
              [](auto&copy, const auto&shown) { return copy.setSelectedPosition(shown, "150"); },
              "linear-gradient(45deg, rgba(255, 255, 255, 1) 95%, rgba(0, 0, 0, 1) 100%)", 1},
             {"position is clamped below", 1,
              [](auto&copy, const auto&shown) { return copy.setSelectedPosition(shown, "-5"); },
              "linear-gradient(45deg, rgba(0, 0, 0, 1) 0%, rgba(255, 255, 255, 1) 0%)", 1},
             {"a position that is no number", 0,
              [](auto&copy, const auto&shown) { return copy.setSelectedPosition(shown, "half"); },
              std::nullopt, 0},
             {"angles are written as entered", 0,
              [](auto&copy, const auto&shown) { return copy.setAngle(shown, "-30"); },
              "linear-gradient(-30deg, rgba(0, 0, 0, 1) 0%, rgba(255, 255, 255, 1) 95%)", 0},
             {"and past a full turn", 0,
              [](auto&copy, const auto&shown) { return copy.setAngle(shown, "400"); },
              "linear-gradient(400deg, rgba(0, 0, 0, 1) 0%, rgba(255, 255, 255, 1) 95%)", 0},
             {"stop colour", 1,
              [](auto&copy, const auto&shown) {
                  return copy.setSelectedColor(shown, "rgba(10, 20, 30, 0.5)");
              },
              "linear-gradient(45deg, rgba(0, 0, 0, 1) 0%, rgba(10, 20, 30, 0.5) 95%)", 1},
             {"a colour that does not read", 1,
              [](auto&copy, const auto&shown) { return copy.setSelectedColor(shown, "red"); }, std::nullopt,
              1},
             {"radial", 1, [](auto&copy, const auto&shown) { return copy.chooseType(shown, "radial"); },
              "radial-gradient(circle at center, rgba(0, 0, 0, 1) 0%, rgba(255, 255, 255, 1) 95%)", 1},
             {"at two stops none is removed", 1,
              [](auto&copy, const auto&shown) { return copy.removeSelected(shown); }, std::nullopt, 1},
             {"a selection past the shown stops edits nothing", 4,
              [](auto&copy, const auto&shown) {
                  // The index is set again here because follow has already brought the 4 from the
                  // table down to the last stop. Without this line the edit would find a valid
                  // selection and add a stop.
                  copy.selected = 4;
                  return copy.addAfterSelected(shown);
              },
              std::nullopt, 4},
         }) {
        SCOPED_TRACE(test.name);
        auto shown = shownGradient(css);
        // Every case starts from a freshly parsed gradient and a new copy, so no edit sees the
        // result of another.
        auto copy = followed(shown, test.selected);
        EXPECT_EQ(test.edit(copy, shown), test.css);
        EXPECT_EQ(copy.selected, test.selectedAfter);
    }
}

TEST(DesignGradientWorkingCopyTest, RemovingSelectsThePreviousStop) {
    auto shown = shownGradient("linear-gradient(90deg, #000 0%, #888 50%, #fff 100%)");
    EXPECT_TRUE(DesignGradientWorkingCopy::canRemoveStop(shown));
    // There is no stop before the first one, so the selection stays at index 0 and now means the
    // former middle stop. Removing the last of three instead moves the selection from 2 to 1.
    auto copy = followed(shown, 0);
    EXPECT_EQ(copy.removeSelected(shown),
              "linear-gradient(90deg, rgba(136, 136, 136, 1) 50%, rgba(255, 255, 255, 1) 100%)");
    EXPECT_EQ(copy.selected, 0);
    copy = followed(shown, 2);
    copy.removeSelected(shown);
    EXPECT_EQ(copy.selected, 1);
}

TEST(DesignGradientWorkingCopyTest, TypeTakesTheShownAngleAndAngleKeepsTheWorkingType) {
    // A radial gradient states no angle in its CSS, and the switch to linear gives 180 degrees.
    // The later angle edit is handed the same radial gradient again, yet its result is linear: the
    // type comes from the working copy, so a slow report from the page does not undo the choice.
    auto radial = shownGradient("radial-gradient(circle at center, #000 0%, #fff 100%)");
    auto copy = followed(radial);
    EXPECT_EQ(copy.chooseType(radial, "linear"),
              "linear-gradient(180deg, rgba(0, 0, 0, 1) 0%, rgba(255, 255, 255, 1) 100%)");
    // The page has not reported the linear gradient yet: an angle keeps the chosen type.
    EXPECT_EQ(*copy.setAngle(radial, "45"),
              "linear-gradient(45deg, rgba(0, 0, 0, 1) 0%, rgba(255, 255, 255, 1) 100%)");
}

TEST(DesignGradientWorkingCopyTest, FollowingALateReportKeepsTheSelectionInRange) {
    auto three = shownGradient("linear-gradient(90deg, #000 0%, #888 50%, #fff 100%)");
    // The third stop is selected, and then a report with only two stops arrives. Index 2 no longer
    // exists, so the selection falls back to 1, the last stop of the new gradient.
    auto copy = followed(three, 2);
    auto two = shownGradient("linear-gradient(10deg, #000 0%, #fff 100%)");
    copy.follow(two);
    EXPECT_EQ(copy.selected, 1);
    EXPECT_EQ(copy.angle, 10);
    EXPECT_EQ(copy.selectedColor(two), "rgba(255, 255, 255, 1)");
    // Paint → Solid keeps the selected stop's colour, never a stop that is gone.
    copy.selected = 5;
    // An index past the end gives no colour at all, not the colour of the nearest stop.
    EXPECT_EQ(copy.selectedColor(two), std::nullopt);
    // Selecting takes over the stops of the gradient passed in together with the index. Index 2 is
    // valid here only because that gradient has three stops, while the copy held two until now.
    copy.select(three, 2);
    EXPECT_EQ(copy.selected, 2);
    EXPECT_EQ(copy.stops, three.stops);
}

} // namespace
} // namespace morvex
