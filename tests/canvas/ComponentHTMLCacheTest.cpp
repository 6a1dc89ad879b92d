/*
 * Checks a byte-limited store of captured markup and the retry timing for failed previews. Cache
 * entries are held per item together with the key they were captured under, and a lookup must
 * match both. Successful lookups and inserts decide the order of eviction, so the sequence of
 * calls in each test matters. The retry test feeds failures at chosen times into one state object
 * and reads back the count and the next permitted time.
 */
#include "canvas/ComponentHTMLCache.h"

#include "canvas/ComponentPreviewRetryState.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

TEST(ComponentHTMLCacheTest, ALookupHitsOnlyUnderTheKeyItWasCapturedFor) {
    ComponentHTMLCache cache(100);
    Uuid first = Uuid::random();
    Uuid second = Uuid::random();
    cache.insert("aaaa", first, "key-1");
    cache.insert("bb", second, "key-1");

    EXPECT_FALSE(cache.html(first, "key-2")) << "another key misses";
    EXPECT_FALSE(cache.html(Uuid::random(), "key-1"));
    // The miss touched no clock: the first entry is still the least recently used.
    cache.insert(std::string(96, 'c'), Uuid::random(), "key-1");
    // The three entries come to 4 + 2 + 96 = 102 bytes against a limit of 100, so one must go. Had
    // the miss refreshed the first entry, the second would have been evicted instead, leaving
    // exactly 100.
    EXPECT_FALSE(cache.contains(first));
    EXPECT_TRUE(cache.contains(second));
    EXPECT_EQ(cache.html(second, "key-1"), "bb");
}

TEST(ComponentHTMLCacheTest, ReplacingAnEntryCorrectsTheByteCount) {
    ComponentHTMLCache cache(100);
    Uuid item = Uuid::random();
    cache.insert("abcdef", item, "old");
    cache.insert("\xc3\xa9t\xc3\xa9", item, "new"); // five UTF-8 bytes
    // Size is counted in bytes, not characters, and the replaced entry's 6 bytes are given back;
    // otherwise the total would be 11.
    EXPECT_EQ(cache.byteCount(), 5u);
    EXPECT_EQ(cache.entries().size(), 1u);
    EXPECT_FALSE(cache.html(item, "old"));
    EXPECT_EQ(cache.html(item, "new"), "\xc3\xa9t\xc3\xa9");
}

// Eviction stops as soon as the new entry fits, and a total equal to the limit is allowed. With 10
// + 10 MiB held, 20 more would make 40, so dropping one entry leaves 30; 12 more makes exactly 32
// and evicts nothing.
TEST(ComponentHTMLCacheTest, TheBudgetEvictsTheLeastRecentlyUsedAndRefusesWhatCannotFit) {
    struct Case {
        std::string name;
        bool firstUsedLast;
        std::size_t insertedBytes;
        bool keepsFirst;
        bool keepsSecond;
        bool keepsThird;
        std::size_t byteCount;
    };
    const std::vector<Case> cases{
        {"20 MiB after two untouched 10 MiB", false, 20 * kMiB, false, true, true, 30 * kMiB},
        {"20 MiB after the first was looked up", true, 20 * kMiB, true, false, true, 30 * kMiB},
        {"exactly what is left", false, 12 * kMiB, true, true, true, 32 * kMiB},
        {"the whole budget", false, 32 * kMiB, false, false, true, 32 * kMiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComponentHTMLCache cache;
        ASSERT_EQ(cache.byteLimit(), 32 * kMiB);
        Uuid first = Uuid::random();
        Uuid second = Uuid::random();
        Uuid third = Uuid::random();
        cache.insert(std::string(10 * kMiB, 'a'), first, "k");
        cache.insert(std::string(10 * kMiB, 'b'), second, "k");
        if (c.firstUsedLast) {
            // This lookup is needed for its side effect: it makes the first entry the more recent
            // one, so the second is evicted.
            ASSERT_TRUE(cache.html(first, "k"));
        }
        cache.insert(std::string(c.insertedBytes, 'c'), third, "k");
        EXPECT_EQ(cache.contains(first), c.keepsFirst);
        EXPECT_EQ(cache.contains(second), c.keepsSecond);
        EXPECT_EQ(cache.contains(third), c.keepsThird);
        EXPECT_EQ(cache.byteCount(), c.byteCount);
    }
}

// The old markup goes even though its replacement is refused, so a lookup cannot return content
// that has been superseded.
TEST(ComponentHTMLCacheTest, MarkupLargerThanTheBudgetIsNeverKeptAndDropsTheOldEntry) {
    ComponentHTMLCache cache;
    Uuid item = Uuid::random();
    Uuid other = Uuid::random();
    cache.insert(std::string(10 * kMiB, 'a'), item, "k");
    cache.insert(std::string(10 * kMiB, 'b'), other, "k");
    cache.insert(std::string(40 * kMiB, 'c'), item, "k");
    EXPECT_FALSE(cache.contains(item));
    EXPECT_TRUE(cache.contains(other)) << "nothing else is evicted for it";
    EXPECT_EQ(cache.byteCount(), 10 * kMiB);
}

// A failure counts only once the current wait is over, and the exact end of the wait is enough:
// the one at 10s counts and sets the next retry to 10 + 20 = 30s. The third failure clears the
// retry time for good.
TEST(ComponentPreviewRetryStateTest, ThreeCountedFailuresWaitTenThenTwentySecondsThenStop) {
    using namespace std::chrono_literals;
    const auto start = ComponentPreviewRetryState::TimePoint{} + 1000s;
    struct Step {
        std::chrono::seconds at;
        int failures;
        std::optional<std::chrono::seconds> retryAt;
    };
    const std::vector<Step> steps{
        {0s, 1, 10s},
        // Reported during the wait: does not count.
        {5s, 1, 10s},
        {10s, 2, 30s},
        {30s, 3, std::nullopt},
        // The limit is reached: nothing counts any more.
        {60s, 3, std::nullopt},
    };
    ComponentPreviewRetryState state;
    EXPECT_EQ(state.failures(), 0);
    EXPECT_FALSE(state.retryAt());
    // All steps act on the same state, so they must stay in time order and each result depends on
    // the ones before it.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at.count());
        state.recordFailure(start + step.at);
        EXPECT_EQ(state.failures(), step.failures);
        std::optional<ComponentPreviewRetryState::TimePoint> expected;
        if (step.retryAt) expected = start + *step.retryAt;
        EXPECT_EQ(state.retryAt(), expected);
    }
}

} // namespace
} // namespace morvex
