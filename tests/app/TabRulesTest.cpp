/*
 * Checks the rules for tabs as plain functions, without a window: which tab follows a closed one,
 * how cycling wraps, how wide a tab is, and how a recent document is titled. Each test walks a
 * table of inputs and expected results, so a new case is one more row.
 */
#include "app/TabRules.h"

#include <gtest/gtest.h>

using namespace morvex;

namespace {

TEST(TabRulesTest, AClosingTabGivesWayToTheNextOfItsWindowElseThePreviousElseAnyVisible) {
    const Uuid a = Uuid::random(), b = Uuid::random();
    auto slot = [](Uuid group, bool visible = false) { return TabSlot{Uuid::random(), group, visible}; };
    struct Case {
        const char* name;
        std::vector<TabSlot> tabs;
        std::size_t closing;
        std::optional<std::size_t> expected;
    };
    // With groups a, b, a, b and tab 0 closing, tab 1 belongs to another window and is passed
    // over, giving 2. Closing tab 2 finds no later a, so the search turns back to 0.
    const Case cases[] = {
        {"middle of three", {slot(a), slot(a), slot(a)}, 1, 2},
        {"last of three", {slot(a), slot(a), slot(a)}, 2, 1},
        {"skips other windows' tabs", {slot(a), slot(b), slot(a), slot(b)}, 0, 2},
        {"nearest before", {slot(a), slot(b), slot(a), slot(b)}, 2, 0},
        {"alone in its window: a visible tab elsewhere", {slot(b), slot(a), slot(b, true)}, 1, 2},
        {"alone, nothing visible", {slot(b), slot(a)}, 1, std::nullopt},
        {"out of range", {slot(a)}, 3, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replacementTab(c.tabs, c.closing), c.expected);
    }
}

TEST(TabRulesTest, CyclingWrapsBothWays) {
    struct Case {
        std::size_t index, count;
        int step;
        std::size_t expected;
    };
    // Stepping on from 2 of 3 gives 0, and back from 0 gives 2. A count of zero must still give 0.
    const Case cases[] = {{2, 3, 1, 0}, {0, 3, -1, 2}, {1, 3, 1, 2},
                          {0, 1, 1, 0}, {0, 1, -1, 0}, {0, 0, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(cycledIndex(c.index, c.count, c.step), c.expected)
            << c.index << " of " << c.count << " by " << c.step;
}

TEST(TabRulesTest, TabWidthIsItsContentClampedBetween130And240) {
    struct Case {
        double content, expected;
    };
    // Fractions round up, so 130.2 becomes 131, while 129.9 is raised to the minimum.
    const Case cases[] = {{7, 130}, {129.9, 130}, {130.2, 131}, {176, 176}, {239.5, 240}, {900, 240}};
    for (const auto& c : cases)
        EXPECT_EQ(tabWidth(c.content), c.expected) << c.content;
}

TEST(TabRulesTest, RecentTitlesNameTheFolder) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"/home/ana/Designs/Board.morvex", "Board.morvex — Designs"},
        {"/Board.morvex", "Board.morvex — /"},
        {"Board.morvex", "Board.morvex"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recentTitle(c.path), c.expected);
}

} // namespace
