/*
 * Checks how the memory size is obtained and what preview limits follow from it. An environment
 * variable holding whole gibibytes replaces the machine's figure when it can be read; otherwise
 * the machine's figure stands. The resulting byte count selects a tier of limits, and the number
 * of recycled browsers further depends on how many are live.
 */
#include "canvas/ComponentPreviewPolicy.h"

#include "canvas/PreviewBudget.h"
#include "tests/canvas/CanvasCoreFixture.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

// The whole text must be a number, with at most one sign, and a minus is accepted only before
// zero. The largest value that fits is 17179869183, which is 2^34 - 1: one more, times 2^30 bytes,
// is 2^64 and overflows 64 bits, so it is refused rather than wrapped.
TEST(ComponentPreviewPolicyTest, OverrideTextReadsAsWholeGibibytesOrNotAtAll) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> bytes;
    };
    const Case cases[] = {
        {"16", 17'179'869'184ull},
        {"+8", 8 * kGibibyte},
        {"0", 0},
        {"-0", 0},
        {"-000", 0},
        {"17179869183", 17'179'869'183ull * kGibibyte},
        {"17179869184", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"8GB", std::nullopt},
        {" 8", std::nullopt},
        {"8.5", std::nullopt},
        {"-8", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"++8", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(previewMemoryOverride(c.text), c.bytes);
    }
    EXPECT_EQ(previewMemoryOverride(nullptr), std::nullopt);
}

TEST(ComponentPreviewPolicyTest, TheEnvironmentIsReadOnEveryCall) {
    std::uint64_t machine = 0;
    {
        // An empty value counts as no override, so a setting inherited by the test process cannot
        // stand in for the machine's figure.
        ScopedEnvironmentValue memory("MORVEX_PREVIEW_MEMORY_GB", "");
        machine = ComponentPreviewPolicy::physicalMemory();
    }
    EXPECT_GT(machine, kGibibyte / 4) << "the machine's memory";
    {
        ScopedEnvironmentValue memory("MORVEX_PREVIEW_MEMORY_GB", "32");
        EXPECT_EQ(ComponentPreviewPolicy::physicalMemory(), 32 * kGibibyte);
    }
    ScopedEnvironmentValue memory("MORVEX_PREVIEW_MEMORY_GB", "8GB");
    // Reading the leading digits of "8GB" alone would give 8 GiB here instead of the machine's
    // size.
    EXPECT_EQ(ComponentPreviewPolicy::physicalMemory(), machine) << "an unreadable override is ignored";
}

// Each boundary belongs to the lower tier: exactly 8 GiB keeps 42 million pixels, and one byte
// more gives 84 million. Passing 32 GiB raises only the warm cached HTML count, from 16 to 32.
TEST(PreviewBudgetTest, TiersSwitchAtExactlyEightSixteenAndThirtyTwoGibibytes) {
    struct Case {
        std::uint64_t bytes;
        double htmlPixels;
        int warmCachedHTML;
        int idleHTMLCaptures;
        int componentRenders;
        std::size_t thumbnailMiB;
    };
    const Case cases[] = {
        {0, 42'000'000, 2, 1, 1, 128},
        {8 * kGibibyte, 42'000'000, 2, 1, 1, 128},
        {8 * kGibibyte + 1, 84'000'000, 6, 4, 1, 128},
        {16 * kGibibyte, 84'000'000, 6, 4, 1, 128},
        {16 * kGibibyte + 1, 168'000'000, 16, 4, 3, 256},
        {32 * kGibibyte, 168'000'000, 16, 4, 3, 256},
        {32 * kGibibyte + 1, 168'000'000, 32, 4, 3, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        PreviewBudget budget = PreviewBudget::forPhysicalMemory(c.bytes);
        EXPECT_EQ(budget.htmlPixels, c.htmlPixels);
        EXPECT_EQ(budget.warmCachedHTMLComponents, c.warmCachedHTML);
        // This limit is the same in every tier, so it has no column in the table.
        EXPECT_EQ(budget.warmRuntimeComponents, 2);
        EXPECT_EQ(budget.idleHTMLCaptures, c.idleHTMLCaptures);
        EXPECT_EQ(budget.componentRenders, c.componentRenders);
        EXPECT_EQ(budget.thumbnailBytes, c.thumbnailMiB * 1024 * 1024);
    }
}

// The lowest tier stays at 1 whatever is live. At 16 GiB the limit is the live count plus 1, and
// at 64 GiB plus 2, both capped at 8: 3 live gives 4, while 7 live at 64 GiB gives 8 rather than
// 9.
TEST(PreviewBudgetTest, PoolLimitGrowsWithTheLiveCountUpToEight) {
    struct Case {
        std::uint64_t bytes;
        std::size_t live;
        int limit;
    };
    const Case cases[] = {
        {8 * kGibibyte, 0, 1},  {8 * kGibibyte, 12, 1}, {16 * kGibibyte, 0, 1},
        {16 * kGibibyte, 3, 4}, {16 * kGibibyte, 7, 8}, {16 * kGibibyte, 20, 8},
        {64 * kGibibyte, 0, 2}, {64 * kGibibyte, 6, 8}, {64 * kGibibyte, 7, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes / kGibibyte) + " GiB, " + std::to_string(c.live) + " live");
        EXPECT_EQ(PreviewBudget::forPhysicalMemory(c.bytes).recycledBrowserLimit(c.live), c.limit);
    }
}

} // namespace
} // namespace morvex::test
