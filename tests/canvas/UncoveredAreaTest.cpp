/*
 * Checks the rectangles that fill an area around the covers lying on it. Each case samples the
 * centre of every unit cell and counts the rectangles over it, so both gaps and double fills show
 * up. It also limits how many rectangles may be used and keeps them within the bounds.
 */
#include "canvas/UncoveredArea.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

// Edges count as outside, so a cover of zero width hides nothing. The cases use whole coordinates
// and the samples sit at halves, so no sample falls on an edge.
bool inside(const CanvasRect& rect, double x, double y) {
    return x > rect.x && x < rect.x + rect.width && y > rect.y && y < rect.y + rect.height;
}

// Every unit cell of the bounds is filled exactly once where no cover lies
// over it and never where one does, however the covers overlap or stick out.
TEST(UncoveredAreaTest, FillsWhatNoCoverHidesExactlyOnce) {
    struct Case {
        const char* name;
        CanvasRect bounds;
        std::vector<CanvasRect> covers;
        // An upper limit, not an exact count: one cover in the middle needs at most four strips,
        // above, below, left and right of it.
        std::size_t mostRects;
    };
    const Case cases[] = {
        {"no covers", {0, 0, 20, 10}, {}, 1},
        {"one inside", {0, 0, 20, 10}, {{5, 2, 4, 3}}, 4},
        {"grid of stills",
         {0, 0, 30, 20},
         {{1, 1, 8, 5}, {11, 1, 8, 5}, {21, 1, 8, 5}, {1, 9, 8, 5}, {11, 9, 8, 5}},
         20},
        {"overlapping", {0, 0, 20, 10}, {{2, 2, 10, 5}, {6, 4, 10, 5}}, 8},
        {"past the edges", {0, 0, 20, 10}, {{-5, -5, 10, 30}, {15, 8, 10, 10}}, 4},
        {"covering all", {0, 0, 20, 10}, {{-1, -1, 22, 12}}, 0},
        {"empty cover", {0, 0, 20, 10}, {{4, 4, 0, 3}}, 1},
        {"offset bounds", {-10, 5, 20, 10}, {{-8, 6, 4, 4}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CanvasRect> uncovered = uncoveredArea(c.bounds, c.covers);
        EXPECT_LE(uncovered.size(), c.mostRects);
        for (double y = c.bounds.y + 0.5; y < c.bounds.y + c.bounds.height; ++y)
            for (double x = c.bounds.x + 0.5; x < c.bounds.x + c.bounds.width; ++x) {
                bool covered = false;
                for (const CanvasRect& cover : c.covers)
                    covered = covered || inside(cover, x, y);
                // Counted rather than noted as true or false, since two overlapping rectangles
                // would otherwise pass.
                int fills = 0;
                for (const CanvasRect& rect : uncovered)
                    fills += inside(rect, x, y) ? 1 : 0;
                ASSERT_EQ(fills, covered ? 0 : 1) << "at " << x << "," << y;
            }
        // The samples all lie inside the bounds and would miss a rectangle that sticks out, so the
        // edges are compared here.
        for (const CanvasRect& rect : uncovered) {
            EXPECT_GE(rect.x, c.bounds.x);
            EXPECT_GE(rect.y, c.bounds.y);
            EXPECT_LE(rect.x + rect.width, c.bounds.x + c.bounds.width);
            EXPECT_LE(rect.y + rect.height, c.bounds.y + c.bounds.height);
        }
    }
}

TEST(UncoveredAreaTest, EmptyBoundsHaveNothingToFill) {
    EXPECT_TRUE(uncoveredArea({0, 0, 0, 10}, {}).empty());
    EXPECT_TRUE(uncoveredArea({0, 0, 10, -1}, {{1, 1, 2, 2}}).empty());
}

} // namespace
} // namespace morvex
