#include "platform/ParallelRanges.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

namespace morvex {

namespace {

// One call's ranges. Whoever takes a range next, the caller or a pool
// thread, claims it here, so the caller never waits for a range nobody
// has started: it runs those itself.
class RangeJob {
  public:
    using Run = std::function<void(std::size_t, std::size_t, std::size_t)>;

    RangeJob(const Run& run, std::size_t count, std::size_t ranges)
        : m_run(run), m_count(count), m_ranges(ranges), m_failures(ranges) {}

    // Runs the next unclaimed range; false once all are claimed. The run
    // itself is only touched while a range is unfinished, so a pool thread
    // that comes late never reaches a caller that has returned.
    bool runNext() {
        auto range = m_next.fetch_add(1);
        if (range >= m_ranges) return false;
        try {
            m_run(range, beginOf(range), beginOf(range + 1));
        } catch (...) {
            m_failures[range] = std::current_exception();
        }
        std::lock_guard lock(m_mutex);
        if (++m_finished == m_ranges) m_allFinished.notify_all();
        return true;
    }

    void waitForAll() {
        std::unique_lock lock(m_mutex);
        m_allFinished.wait(lock, [&] { return m_finished == m_ranges; });
    }

    void rethrowFirstFailure() const {
        for (const auto& failure : m_failures)
            if (failure) std::rethrow_exception(failure);
    }

  private:
    std::size_t beginOf(std::size_t range) const { return m_count * range / m_ranges; }

    const Run& m_run;
    const std::size_t m_count;
    const std::size_t m_ranges;
    std::atomic<std::size_t> m_next = 0;
    std::vector<std::exception_ptr> m_failures;
    std::mutex m_mutex;
    std::condition_variable m_allFinished;
    std::size_t m_finished = 0;
};

class RangePool;

// The pool of this process. Never destroyed: a document may still be read on
// a detached thread while the process exits, and the idle threads end with
// the process.
std::atomic<RangePool*> processPool = nullptr;

// A child made by fork has none of the pool's threads, and may have copied
// its lock or condition in the middle of a use: it starts a pool of its own.
void forgetPoolInChild() {
    processPool.store(nullptr);
}
[[maybe_unused]] const int forkRegistration = pthread_atfork(nullptr, nullptr, forgetPoolInChild);

// Threads kept for the ranges, started once: starting threads anew for every
// large document read or written cost a good part of what they saved.
class RangePool {
  public:
    static RangePool& shared() {
        auto* pool = processPool.load();
        if (pool) return *pool;
        auto* made = new RangePool();
        if (processPool.compare_exchange_strong(pool, made)) return *made;
        delete made;
        return *pool;
    }

    // Asks up to `helpers` pool threads to take ranges of `job`; fewer when
    // the pool has fewer threads.
    void offer(const std::shared_ptr<RangeJob>& job, std::size_t helpers) {
        std::lock_guard lock(m_mutex);
        startThreadsFor(helpers);
        for (std::size_t i = 0; i < std::min(helpers, m_threadCount); ++i)
            m_offers.push_back(job);
        m_offered.notify_all();
    }

  private:
    void startThreadsFor(std::size_t helpers) {
        while (m_threadCount < helpers) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (const std::system_error&) {
                // No thread to be had: the caller runs the ranges itself.
                return;
            }
            ++m_threadCount;
        }
    }

    void serve() {
        for (;;) {
            std::shared_ptr<RangeJob> job;
            {
                std::unique_lock lock(m_mutex);
                m_offered.wait(lock, [&] { return !m_offers.empty(); });
                job = std::move(m_offers.front());
                m_offers.pop_front();
            }
            while (job->runNext()) {
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_offered;
    std::deque<std::shared_ptr<RangeJob>> m_offers;
    std::size_t m_threadCount = 0;
};

} // namespace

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
    auto job = std::make_shared<RangeJob>(run, count, ranges);
    RangePool::shared().offer(job, ranges - 1);
    while (job->runNext()) {
    }
    job->waitForAll();
    job->rethrowFirstFailure();
    return ranges;
}

} // namespace morvex
