#include "canvas/StillBitmapSize.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace morvex {
namespace {

TEST(StillBitmapSizeTest, ShrinksToTheLimitKeepingShapeAndNeverEnlarges) {
    struct Case {
        int width, height;
        double limit;
        StillBitmapSize expected;
        std::size_t bytes;
    };
    const Case cases[] = {
        {4000, 2000, 640, {640, 320}, 819'200},
        {2000, 4000, 640, {320, 640}, 819'200},
        // Fits already: kept as it is.
        {300, 200, 640, {300, 200}, 240'000},
        {640, 640, 640, {640, 640}, 1'638'400},
        // A side never goes below one pixel.
        {5000, 1, 640, {640, 1}, 2'560},
        {1, 5000, 640, {1, 640}, 2'560},
        // Sides are truncated, not rounded.
        {1000, 999, 500, {500, 499}, 998'000},
        {641, 3, 640, {640, 2}, 5'120},
        // A limit with a fraction shrinks to the whole pixels below it.
        {2000, 1000, 320.9, {320, 160}, 204'800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.limit);
        StillBitmapSize size = StillBitmapSize::fitting(c.width, c.height, c.limit);
        EXPECT_EQ(size, c.expected);
        EXPECT_EQ(size.bytes(), c.bytes);
        EXPECT_EQ(size.longerSide(), std::max(c.expected.width, c.expected.height));
    }
}

TEST(StillBitmapSizeTest, AStillShownMuchSmallerThanItsBitmapDrawsACopyInPowersOfTwo) {
    struct Case {
        int bitmap;
        double shown;
        int drawn;
    };
    const Case cases[] = {
        {768, 50, 64},               // a zoomed-out frame
        {768, 384, 0},               // exactly twice its size: the bitmap itself
        {768, 383, 512},             // just under twice
        {768, 5, 32},                // never below 32 pixels,
        {40, 5, 32},     {32, 5, 0}, // nor a copy as large as the bitmap
        {2000, 1000, 0},             // shown at its own size
        {640, 0, 0},                 // not shown at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bitmap) + " shown at " + std::to_string(c.shown));
        EXPECT_EQ(stillDisplaySide(c.bitmap, c.shown), c.drawn);
    }
}

TEST(StillBitmapSizeTest, NoBitmapHoldsNoBytes) {
    EXPECT_EQ(StillBitmapSize{}.bytes(), 0u);
    EXPECT_EQ(StillBitmapSize{}.longerSide(), 0);
}

TEST(StillBitmapSizeTest, OnlyPositiveFiniteLimitsAreUsable) {
    for (double limit : {0.0, -640.0, double(NAN), double(INFINITY)}) {
        EXPECT_FALSE(isUsablePixelLimit(limit)) << limit;
        EXPECT_EQ(StillBitmapSize::fitting(4000, 2000, limit), (StillBitmapSize{4000, 2000})) << limit;
    }
    EXPECT_TRUE(isUsablePixelLimit(0.5));
    EXPECT_TRUE(isUsablePixelLimit(640));
}

} // namespace
} // namespace morvex
