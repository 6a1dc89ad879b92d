/*
 * Tests runInRanges, which splits the indexes from 0 to count into consecutive ranges and returns
 * once all have finished, and copiedInRanges, which copies a vector in such pieces. Ranges may run
 * on several threads at once, so the callbacks share only atomics or data under a lock. The later
 * tests call it from many threads, from inside a range and in a forked child, where waiting for a
 * thread that never comes would hang.
 */
#include "platform/ParallelRanges.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace morvex {
namespace {

struct Range {
    std::size_t range, begin, end;
};

std::vector<Range> rangesRun(std::size_t count, std::size_t maxRanges, std::size_t minimum) {
    std::mutex lock;
    std::vector<Range> seen;
    runInRanges(count, maxRanges, minimum, [&](std::size_t range, std::size_t begin, std::size_t end) {
        std::lock_guard guard(lock);
        seen.push_back({range, begin, end});
    });
    // Ranges may finish in any order, so they are sorted by number before the checks.
    std::sort(seen.begin(), seen.end(), [](const Range& a, const Range& b) { return a.range < b.range; });
    return seen;
}

TEST(ParallelRanges, RangesAscendAndCoverEveryIndexOnce) {
    struct Case {
        std::size_t count, maxRanges, minimum, expectedRanges;
    };
    // The expected number is count / minimum, held between 1 and maxRanges: 20 / 10 gives 2,
    // 10'001 / 1'000 gives 10 and is cut to 4, and 9 / 10 gives 0 and is raised to 1. A count of 0
    // thus still makes one call, with an empty range.
    const Case cases[] = {
        {0, 4, 10, 1}, {9, 4, 10, 1}, {20, 4, 10, 2}, {10'001, 4, 1'000, 4}, {7, 3, 1, 3}, {5, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " in at most " << c.maxRanges);
        auto seen = rangesRun(c.count, c.maxRanges, c.minimum);
        ASSERT_EQ(seen.size(), c.expectedRanges);
        std::size_t next = 0;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].range, i);
            // Each range must begin where the one before ended, which rules out gaps and overlaps
            // alike.
            EXPECT_EQ(seen[i].begin, next);
            EXPECT_LE(seen[i].begin, seen[i].end);
            next = seen[i].end;
        }
        EXPECT_EQ(next, c.count);
    }
}

TEST(ParallelRanges, EveryRangeFinishesBeforeAFailureIsRethrown) {
    std::atomic<int> finished = 0;
    auto run = [&] {
        runInRanges(4'000, 4, 1'000, [&](std::size_t range, std::size_t, std::size_t) {
            if (range == 2) throw std::runtime_error("range 2");
            ++finished;
        });
    };
    EXPECT_THROW(run(), std::runtime_error);
    // Three of the four ranges count themselves. Reading 3 right after the throw shows that none
    // was still running, which matters because they use this function's locals by reference.
    EXPECT_EQ(finished, 3);
}

// Documents are read on detached threads while others are written: callers
// at once, and calls inside a range, each finish with every index seen once.
TEST(ParallelRanges, CallsAtOnceAndInsideARangeEachFinishWhole) {
    constexpr std::size_t kCallers = 8;
    std::vector<std::size_t> totals(kCallers);
    std::vector<std::thread> callers;
    for (std::size_t caller = 0; caller < kCallers; ++caller)
        callers.emplace_back([&, caller] {
            for (int round = 0; round < 20; ++round) {
                std::atomic<std::size_t> seen = 0;
                runInRanges(4'000, 4, 1'000, [&](std::size_t, std::size_t begin, std::size_t end) {
                    // Each outer range of 1'000 is split again into two of 500, so a range has to
                    // wait for ranges of its own while other callers compete for threads.
                    runInRanges(end - begin, 2, 100,
                                [&](std::size_t, std::size_t from, std::size_t to) { seen += to - from; });
                });
                // Each caller writes only its own element of a vector that never grows, so no lock
                // is needed.
                totals[caller] += seen;
            }
        });
    for (auto& caller : callers)
        caller.join();
    for (auto total : totals)
        EXPECT_EQ(total, 20u * 4'000u);
}

// The crash tests fork writers: a child has none of the kept threads, only
// a copy of their waiting, and must still finish its ranges.
TEST(ParallelRanges, AForkedChildFinishesItsRanges) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Runs ranges in the parent first, so that threads have been put to use before the fork.
        rangesRun(4'000, 4, 1'000);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::atomic<std::size_t> seen = 0;
            runInRanges(4'000, 4, 1'000,
                        [&](std::size_t, std::size_t begin, std::size_t end) { seen += end - begin; });
            // _exit ends the child without running the parent's exit handlers or the rest of the
            // test program; the status carries the verdict.
            _exit(seen == 4'000 ? 0 : 1);
        }
        int status = 0;
        // Polls for up to 100 times 20 ms, about two seconds, because a plain wait would hang
        // along with a stuck child.
        for (int waited = 0; waited < 100 && waitpid(child, &status, WNOHANG) == 0; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Zero means the child is still running. If the loop has already collected it, this call
        // returns -1 and leaves status as it was.
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the child never finished its ranges";
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

TEST(ParallelRanges, ACopyInRangesHoldsEveryElementInItsPlace) {
    // Around the size where the copy starts to be split, and well past it.
    for (std::size_t size : {0, 1, 1999, 2000, 2001, 4321}) {
        SCOPED_TRACE(size);
        std::vector<std::string> source;
        for (std::size_t i = 0; i < size; ++i)
            source.push_back("element " + std::to_string(i) + std::string(i % 40, '.'));
        EXPECT_EQ(copiedInRanges(source, 4, 1000), source);
        EXPECT_EQ(copiedInRanges(source, 1, 1000), source);
    }
}

TEST(ParallelRanges, AtLeastOneProcessorIsUsable) {
    // The count must never be zero, since work has to run on at least one processor.
    EXPECT_GE(usableProcessorCount(), 1u);
}

} // namespace
} // namespace morvex
