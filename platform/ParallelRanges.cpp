#include "platform/ParallelRanges.h"

#include <algorithm>
#include <exception>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

namespace morvex {

std::size_t usableProcessorCount() {
    // The hardware count ignores an affinity mask such as taskset's; more
    // threads than the processors we may use only take turns.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t
runInRanges(std::size_t count, std::size_t maxRanges, std::size_t minimumPerRange,
            const std::function<void(std::size_t range, std::size_t begin, std::size_t end)>& run) {
    std::size_t ranges =
        std::max<std::size_t>(1, std::min(maxRanges, count / std::max<std::size_t>(1, minimumPerRange)));
    if (ranges == 1) {
        run(0, 0, count);
        return 1;
    }
    auto beginOf = [&](std::size_t range) { return count * range / ranges; };
    std::vector<std::exception_ptr> failures(ranges);
    auto guarded = [&](std::size_t range) {
        try {
            run(range, beginOf(range), beginOf(range + 1));
        } catch (...) {
            failures[range] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(ranges - 1);
    std::size_t started = 1;
    for (; started < ranges; ++started) {
        try {
            threads.emplace_back(guarded, started);
        } catch (const std::system_error&) {
            // No thread to be had: the ranges not started run here instead.
            break;
        }
    }
    guarded(0);
    for (std::size_t range = started; range < ranges; ++range)
        guarded(range);
    for (auto& thread : threads)
        thread.join();
    for (const auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return ranges;
}

} // namespace morvex
