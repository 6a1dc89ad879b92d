/*
 * Checks how long a reported memory pressure level lasts and who hears of it. The monitor runs on
 * a queue whose clock the tests advance by hand, so no real waiting takes place, and the listeners
 * record what reaches them. A raised level falls back to normal once a quiet spell has passed
 * without another report.
 */
#include "canvas/MemoryPressureMonitor.h"

#include "platform/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

using namespace std::chrono_literals;

TEST(MemoryPressureMonitorTest, PressureCalmsDownOnlyAfterAQuietSpell) {
    ManualMainQueue queue;
    MemoryPressureMonitor monitor(queue, 30s);
    std::vector<MemoryPressureLevel> heard;
    auto subscription = monitor.listen([&](MemoryPressureLevel level) { heard.push_back(level); });

    monitor.report(MemoryPressureLevel::warning);
    queue.advance(20s);
    monitor.report(MemoryPressureLevel::critical);
    queue.advance(29s);
    EXPECT_EQ(monitor.level(), MemoryPressureLevel::critical) << "each warning restarts the quiet spell";
    // The critical report came at 20 s, so its 30 s run out at 50 s, not at the 30 s counted from
    // the first warning.
    queue.advance(1s);
    EXPECT_EQ(monitor.level(), MemoryPressureLevel::normal);
    EXPECT_EQ(heard,
              (std::vector<MemoryPressureLevel>{MemoryPressureLevel::warning, MemoryPressureLevel::critical,
                                                MemoryPressureLevel::normal}));

    monitor.report(MemoryPressureLevel::warning);
    monitor.report(MemoryPressureLevel::normal);
    queue.advance(60s);
    EXPECT_EQ(heard.size(), 5u) << "a reported end leaves no calm-down behind";
}

TEST(MemoryPressureMonitorTest, ADroppedSubscriptionHearsNothing) {
    ManualMainQueue queue;
    MemoryPressureMonitor monitor(queue);
    int calls = 0;
    auto kept = monitor.listen([&](MemoryPressureLevel) { ++calls; });
    {
        auto dropped = monitor.listen([&](MemoryPressureLevel) { calls += 100; });
    }
    monitor.report(MemoryPressureLevel::warning);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace morvex::test
