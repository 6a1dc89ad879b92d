/*
 * Covers which rows are built ahead of time and which built rows may be given up again. Controls
 * go into the queue through add(), which skips ids that already have a row, and come out one by
 * one through next(), which is told the current row count. The trim and remove functions then work
 * on plain lists of ids with a shown flag.
 */
#include "inspector/values/StoryRowWarmQueue.h"

#include <gtest/gtest.h>
#include <set>

namespace morvex {
namespace {

std::vector<StoryControl> warmQueueControls(std::initializer_list<const char*> ids) {
    std::vector<StoryControl> controls;
    for (const char* id : ids) {
        StoryControl control;
        control.id = id;
        control.name = id;
        controls.push_back(control);
    }
    return controls;
}

std::vector<std::string> drainWarmQueue(StoryRowWarmQueue& queue, std::size_t cachedRows) {
    std::vector<std::string> built;
    // Each control handed out counts as one more built row, so the queue's ceiling applies during
    // the drain as well.
    while (auto control = queue.next(cachedRows + built.size()))
        built.push_back(control->id);
    return built;
}

TEST(StoryRowWarmQueueTest, QueuesEachUncachedIdOnceInOrder) {
    StoryRowWarmQueue queue;
    std::set<std::string> cached = {"b"};
    auto hasRow = [&](const std::string& id) { return cached.contains(id); };
    queue.add(warmQueueControls({"a", "b", "c"}), hasRow);
    queue.add(warmQueueControls({"c", "a", "d"}), hasRow); // the same new controls again while waiting
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_EQ(drainWarmQueue(queue, 0), (std::vector<std::string>{"a", "c", "d"}));

    queue.add(warmQueueControls({"b"}), hasRow);
    EXPECT_TRUE(queue.empty()) << "everything cached: nothing to warm";
}

TEST(StoryRowWarmQueueTest, StopsAndEmptiesAtTheRowCeiling) {
    StoryRowWarmQueue queue;
    queue.add(warmQueueControls({"a", "b", "c"}), [](const std::string&) { return false; });
    // One below the ceiling leaves room for a single row. At the ceiling next() gives nothing and
    // also discards b and c.
    EXPECT_EQ(queue.next(StoryRowWarmQueue::kMaxWarmRows - 1)->id, "a");
    EXPECT_FALSE(queue.next(StoryRowWarmQueue::kMaxWarmRows));
    EXPECT_TRUE(queue.empty()) << "controls still pending are forgotten";
}

TEST(StoryRowWarmQueueTest, TrimmingAndEmptyingNeverDropShownRows) {
    std::vector<CachedStoryRow> rows;
    for (int index = 0; index < 70; ++index)
        rows.push_back({"shown" + std::to_string(index), true});
    EXPECT_TRUE(storyRowsToTrim(rows, 64).empty()) << "70 rows on screen stay";

    rows = {{"a", false}, {"b", true}, {"c", false}, {"d", false}};
    struct Case {
        std::size_t limit;
        std::vector<std::string> dropped;
    };
    // Hidden rows go first to last until the limit is met: four rows with limit 3 lose only a.
    // Limit 0 asks for four to go, but b is shown, so the result is the same as for limit 1.
    for (const auto& test :
         {Case{4, {}}, Case{3, {"a"}}, Case{1, {"a", "c", "d"}}, Case{0, {"a", "c", "d"}}}) {
        SCOPED_TRACE(test.limit);
        EXPECT_EQ(storyRowsToTrim(rows, test.limit), test.dropped);
    }
    EXPECT_EQ(storyRowsToRemove(rows, true), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(storyRowsToRemove(rows, false), (std::vector<std::string>{"a", "b", "c", "d"}));
}

} // namespace
} // namespace morvex
