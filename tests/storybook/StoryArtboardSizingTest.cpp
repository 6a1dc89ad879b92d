/*
 * Pins down how a story's measured size, given as JSON, becomes the size of a new artboard, and
 * which measurements give no size at all.
 */
#include "storybook/StoryArtboardSizing.h"

#include <gtest/gtest.h>
#include <limits>

namespace morvex {
namespace {

TEST(StoryArtboardSizingTest, SizesANewArtboardFromTheMeasuredStory) {
    struct Case {
        nlohmann::json metrics;
        std::optional<CanvasSize> expected;
    };
    // A plain size gains 32 each way: 300 x 200 gives 332 x 232. Fractions round up, so 300.2
    // gives 333, while 40.5 ends below the minimum height and becomes 100. Preferred sizes get no
    // margin, but the minimum still applies: 80 becomes 120. Large stories stop at 1920 x 1600.
    // Width and height must both be positive, finite numbers, or there is no size.
    const Case cases[] = {
        {{{"width", 300}, {"height", 200}}, CanvasSize{332, 232}},
        {{{"width", 300.2}, {"height", 40.5}}, CanvasSize{333, 100}},
        {{{"width", 900}, {"height", 500}, {"fullscreen", true}}, CanvasSize{1024, 768}},
        {{{"width", 900}, {"height", 500}, {"fluidWidth", true}, {"fluidHeight", true}},
         CanvasSize{900, 600}},
        {{{"width", 500}, {"height", 400}, {"preferredWidth", 375}, {"preferredHeight", 812}},
         CanvasSize{375, 812}},
        {{{"width", 3000}, {"height", 2000}}, CanvasSize{1920, 1600}},
        {{{"width", 50}, {"height", 50}, {"preferredWidth", 80}}, CanvasSize{120, 100}},
        // What counts as absent: a flag that is no boolean, a preference that is no positive number.
        {{{"width", 300},
          {"height", 200},
          {"fullscreen", "true"},
          {"preferredWidth", 0},
          {"preferredHeight", -5}},
         CanvasSize{332, 232}},
        {{{"width", 300}, {"height", 200}, {"preferredWidth", "375"}, {"fluidHeight", 1}},
         CanvasSize{332, 232}},
        {{{"width", "320"}, {"height", 200}}, std::nullopt},
        {{{"width", 300}}, std::nullopt},
        {{{"width", 300}, {"height", nullptr}}, std::nullopt},
        {{{"width", 0}, {"height", 200}}, std::nullopt},
        {{{"width", std::numeric_limits<double>::infinity()}, {"height", 200}}, std::nullopt},
        {nlohmann::json::array({300, 200}), std::nullopt},
    };
    for (const auto& c : cases) {
        // JSON has no infinity, so the row with the infinite width shows null in this trace.
        SCOPED_TRACE(c.metrics.dump());
        EXPECT_EQ(StoryArtboardSizing::size(c.metrics), c.expected);
    }
}

} // namespace
} // namespace morvex
