#include "canvas/OverlapIndex.h"

#include <gtest/gtest.h>
#include <vector>

namespace morvex {
namespace {

bool overlapsByHand(const std::vector<CanvasRect>& held, const CanvasRect& area) {
    if (area.width <= 0 || area.height <= 0) return false;
    for (const CanvasRect& rect : held)
        if (rect.width > 0 && rect.height > 0 && area.x < rect.x + rect.width &&
            rect.x < area.x + area.width && area.y < rect.y + rect.height && rect.y < area.y + area.height)
            return true;
    return false;
}

// The index answers as a check of every rectangle held would, for
// rectangles within one cell, across several, meeting at an edge, and
// reaching past the indexed region on any side.
TEST(OverlapIndexTest, AnswersAsCheckingEveryRectangleWould) {
    const CanvasRect region{0, 0, 200, 100};
    const std::vector<CanvasRect> held = {
        {4, 4, 10, 10}, {40, 0, 90, 20}, {-30, 60, 40, 30}, {180, -20, 60, 200}, {100, 50, 0, 0},
    };
    const std::vector<CanvasRect> asked = {
        {14, 4, 10, 10},    // meets the first at its right edge
        {13.5, 13.5, 2, 2}, // just inside its corner
        {60, 19, 5, 5},     // into a wide one from below
        {60, 20, 5, 5},     // meeting it from below
        {-50, 70, 25, 5},   // both past the left edge
        {-50, -50, 20, 20}, // past a corner, near nothing
        {230, 150, 5, 5},   // past the far corner, inside a tall one
        {300, 50, 5, 5},    // far past the right edge, beyond it
        {99, 49, 2, 2},     // over an empty rectangle
        {5, 5, 0, 4},       // empty, inside the first
        {0, 0, 200, 100},   // the whole region
    };
    OverlapIndex index;
    index.reset(region);
    EXPECT_TRUE(index.empty());
    for (const CanvasRect& rect : held)
        index.add(rect);
    for (const CanvasRect& area : asked)
        EXPECT_EQ(index.overlapsAny(area), overlapsByHand(held, area))
            << area.x << "," << area.y << " " << area.width << "x" << area.height;

    // Emptied, and over a region of another size, it holds only what comes next.
    index.reset({0, 0, 1000, 40});
    EXPECT_FALSE(index.overlapsAny({0, 0, 1000, 40}));
    index.add({500, 10, 10, 10});
    EXPECT_TRUE(index.overlapsAny({505, 15, 100, 1}));
    EXPECT_FALSE(index.overlapsAny({4, 4, 10, 10}));
}

} // namespace
} // namespace morvex
