#include "canvas/ScrollCoalescing.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

ScrollInput step(double dx, double dy, bool notches = true, bool command = false, double x = 0) {
    ScrollInput input;
    input.dx = dx;
    input.dy = dy;
    input.wheelSteps = notches;
    input.modifiers.command = command;
    input.location = {x, 0};
    return input;
}

// Steps of one kind add up into one move; a step of another kind keeps its
// place in the order, so a pan, a zoom and a pan again stay three moves.
TEST(ScrollCoalescingTest, AddsUpLikeStepsAndKeepsTheOrderOfOthers) {
    ScrollCoalescing waiting;
    EXPECT_FALSE(waiting.add(step(1, 0)));
    EXPECT_TRUE(waiting.add(step(0, 2)));
    EXPECT_TRUE(waiting.add(step(1, 1)));
    EXPECT_TRUE(waiting.add(step(0, 3, true, true, 10)));
    EXPECT_TRUE(waiting.add(step(0, -1, true, true, 12)));
    EXPECT_TRUE(waiting.add(step(0.5, 0.25, false)));
    std::vector<ScrollInput> moves = waiting.take();
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].dx, 2);
    EXPECT_EQ(moves[0].dy, 3);
    EXPECT_TRUE(moves[1].modifiers.command);
    EXPECT_EQ(moves[1].dy, 2);
    EXPECT_EQ(moves[1].location.x, 12);
    EXPECT_FALSE(moves[2].wheelSteps);
    EXPECT_EQ(moves[2].dx, 0.5);
    EXPECT_TRUE(waiting.empty());
    EXPECT_FALSE(waiting.add(step(1, 0)));
}

} // namespace
} // namespace morvex
