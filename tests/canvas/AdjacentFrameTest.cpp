/*
 * Checks which frame adjacentFrame picks to the right or left of a starting frame. The frames made
 * here share one size, so only their positions, their kind and their order in the list decide.
 */
#include "canvas/AdjacentFrame.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

CanvasNode frame(const std::string& title, double x, double y) {
    return CanvasNode::make(title, x, y, 100, 100, WebPageContent{"https://example.com"});
}

// Builds the rectangles from the items' own positions and turns the answer into a title, which
// reads better in a failure than an id; no neighbour becomes an empty optional.
std::optional<std::string> adjacentTitle(const std::vector<CanvasNode>& items, const Uuid& from, bool right) {
    std::map<Uuid, CanvasRect> frames;
    for (const auto& item : items)
        frames[item.id] = {item.x, item.y, item.width, item.height};
    auto found = adjacentFrame(items, frames, from, right);
    if (!found) return std::nullopt;
    return found->title;
}

TEST(AdjacentFrameTest, VerticalDistanceWeighsFourTimes) {
    auto start = frame("start", 0, 0);
    // 300 on the same row against 100 + 4 × 60 = 340.
    std::vector<CanvasNode> items{start, frame("lower", 100, -60), frame("same row", 300, 0)};
    EXPECT_EQ(adjacentTitle(items, start.id, true), "same row");
}

TEST(AdjacentFrameTest, Cases) {
    auto start = frame("start", 0, 0);
    auto above = frame("above", 0, 500);
    auto left = frame("left", -200, 0);
    auto tieA = frame("tie a", 200, 50);
    auto tieB = frame("tie b", 200, -50);
    auto loose = frame("loose", 150, 0);
    // At 150 on the starting row this one would beat tie a, which scores 200 + 4 × 50 = 400, so
    // only its kind can rule it out.
    loose.canvasKind = HTMLCanvasKind::text;
    struct Case {
        const char* name;
        std::vector<CanvasNode> items;
        bool right;
        std::optional<std::string> expected;
    };
    // Both ties score 400, one 50 up and one 50 down; tie b wins because it stands first in the
    // list, although it was created second.
    const Case cases[] = {
        {"a frame straight above is never a candidate", {start, above}, true, std::nullopt},
        {"left", {start, left, tieA}, false, "left"},
        {"nothing to the right", {start, left}, true, std::nullopt},
        {"equal scores: earliest in page order", {start, tieB, tieA}, true, "tie b"},
        {"loose layers are skipped", {start, loose, tieA}, true, "tie a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(adjacentTitle(c.items, start.id, c.right), c.expected);
    }
    EXPECT_EQ(adjacentTitle({left}, start.id, true), std::nullopt) << "an unknown start has no neighbour";
}

} // namespace
} // namespace morvex
