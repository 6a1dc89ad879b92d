#include "document/CanvasGeometry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace morvex;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values that are valid JSON numbers (or reach a frame as the sum of such)
// but lie far beyond anything the canvas can draw are held to its range;
// everything within the range stays exactly as it was.
TEST(CanvasGeometry, AFrameIsHeldWhereTheCanvasCanDrawIt) {
    const struct Case {
        double value;
        double coordinate;
        double side;
    } cases[] = {
        {1e308, kLargestCoordinate, kLargestItemSide},
        {-1e308, -kLargestCoordinate, -kLargestItemSide},
        {9.2e18, kLargestCoordinate, kLargestItemSide},
        {-9.2e18, -kLargestCoordinate, -kLargestItemSide},
        {9007199254740992.0, kLargestCoordinate, kLargestItemSide},
        {1.2e38, kLargestCoordinate, kLargestItemSide},
        {kInfinity, kLargestCoordinate, kLargestItemSide},
        {-kInfinity, -kLargestCoordinate, -kLargestItemSide},
        {kNaN, 0, kSmallestItemSide},
        {0, 0, 0},
        {1200.5, 1200.5, 1200.5},
        {-340.25, -340.25, -340.25},
        {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0},
        {32768, 32768, 32768},
        {1e6, 1e6, kLargestItemSide},
        {-1e6, -1e6, -kLargestItemSide},
        {1000000.5, kLargestCoordinate, kLargestItemSide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CanvasRect held = drawableFrame({c.value, c.value, c.value, c.value});
        EXPECT_EQ(held, (CanvasRect{c.coordinate, c.coordinate, c.side, c.side}));
    }
}

} // namespace
