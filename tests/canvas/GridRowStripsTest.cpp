/*
 * Checks that a dotted grid tile can be replaced by a flat background plus a few full-width strips
 * holding the rows with dots. The test renders a tile, cuts it into strips, lays them over a
 * background buffer and compares the result with the tile repeated side by side. Empty textures
 * must give no strips.
 */
#include "canvas/GridRowStrips.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

// A flat background with the strips laid over it must give back the tile,
// pixel for pixel, in every repeat, and leave out rows without dots.
TEST(GridRowStripsTest, StripsOverTheBackgroundRebuildTheTile) {
    struct Case {
        double tileWidth;
        double spacing;
        double backingScale;
        int repeats;
    };
    // The spacing divides the tile width in each case, so the dots continue evenly from one repeat
    // to the next. The scales include a fractional one.
    const Case cases[] = {{252, 12, 1, 3}, {256, 32, 2, 1}, {256, 128, 1, 5}, {252, 12, 1.5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spacing << " apart at " << c.backingScale);
        auto tile = renderGridTexture(c.tileWidth, c.spacing, c.backingScale);
        ASSERT_TRUE(tile);
        int size = tile->pixelSize;
        std::vector<std::uint8_t> rebuilt(static_cast<std::size_t>(size * c.repeats) * size * 4);
        for (std::size_t offset = 0; offset < rebuilt.size(); offset += 4) {
            // Rows that no strip covers keep this opaque grey, so a dotted row left out of the
            // strips shows up as a mismatch below.
            rebuilt[offset] = rebuilt[offset + 1] = rebuilt[offset + 2] = kGridBackgroundGrey;
            rebuilt[offset + 3] = 255;
        }
        int stripRows = 0, previousEnd = 0;
        for (const GridRowStrip& strip : gridRowStrips(*tile, c.repeats)) {
            // These checks must stop the test before the copy, since a strip of the wrong size or
            // position would write outside the buffer. They also require strips to run from top to
            // bottom without overlapping.
            ASSERT_EQ(strip.width, size * c.repeats);
            ASSERT_GE(strip.top, previousEnd);
            ASSERT_LE(strip.top + strip.height, size);
            ASSERT_EQ(strip.rgba.size(), static_cast<std::size_t>(strip.width) * strip.height * 4);
            std::copy(strip.rgba.begin(), strip.rgba.end(),
                      rebuilt.begin() + static_cast<std::ptrdiff_t>(strip.top) * strip.width * 4);
            previousEnd = strip.top + strip.height;
            stripRows += strip.height;
        }
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size * c.repeats; ++x)
                for (int channel = 0; channel < 4; ++channel) {
                    // The remainder wraps x back into the single tile: for a tile 252 pixels wide,
                    // column 260 is compared with column 8.
                    auto expected = tile->rgba[(static_cast<std::size_t>(y) * size + x % size) * 4 + channel];
                    auto actual = rebuilt[(static_cast<std::size_t>(y) * size * c.repeats + x) * 4 + channel];
                    ASSERT_EQ(actual, expected) << "at " << x << "," << y;
                }
        EXPECT_GT(stripRows, 0);
        // One strip covering the whole tile would also rebuild it perfectly; this bound of a third
        // of the rows is what rules that out.
        EXPECT_LE(stripRows * 3, size) << "most rows hold no dots";
    }
}

TEST(GridRowStripsTest, ATileWithoutPixelsHasNoStrips) {
    // Both kinds of empty tile are covered: one with no size at all, and one that claims 4 pixels
    // a side but carries no pixel data.
    EXPECT_TRUE(gridRowStrips(GridTexture{}, 2).empty());
    EXPECT_TRUE(gridRowStrips(GridTexture{4, {}}, 2).empty());
}

} // namespace
} // namespace morvex
