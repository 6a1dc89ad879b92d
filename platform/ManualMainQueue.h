#pragma once

#include "platform/MainQueue.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace morvex {

// A main queue that runs only when told to, on a clock that moves only when
// told to, so tests of timed behaviour neither sleep nor flake.
//
// Posts and timers share one ordering: by due time, then by the order they
// were made. A post wakes the default GLib main context, so a test waiting
// in it for work a worker hands back runs the queue again. Work made while the queue runs is ordered the same
// way, so a post or a timer falling due inside the window being run runs within it.
class ManualMainQueue final : public MainQueue {
  public:
    explicit ManualMainQueue(std::chrono::steady_clock::time_point start = {});
    ~ManualMainQueue() override;
    ManualMainQueue(const ManualMainQueue&) = delete;
    ManualMainQueue& operator=(const ManualMainQueue&) = delete;

    void post(std::function<void()> work) override;
    [[nodiscard]] Timer postAfter(std::chrono::milliseconds delay, std::function<void()> callback) override;
    [[nodiscard]] Timer every(std::chrono::milliseconds interval, std::function<void()> callback) override;
    std::chrono::steady_clock::time_point now() const override;

    // Moves the clock forward by `duration`, running everything that falls
    // due on the way at its due time. Returns the number of callbacks run.
    // Work that keeps re-posting itself keeps this from returning.
    std::size_t advance(std::chrono::milliseconds duration);
    // Runs everything due now, including what that work posts; the clock stays.
    std::size_t runPending() { return advance(std::chrono::milliseconds(0)); }
    // Posts and timers still waiting; cancelled timers are not counted.
    std::size_t pendingCount() const;

  private:
    struct Entry {
        std::function<void()> work;           // a post
        std::shared_ptr<Timer::State> timer;  // or a timer
        std::chrono::milliseconds interval{}; // between repeats
    };
    using Key = std::pair<std::chrono::steady_clock::time_point, std::uint64_t>;

    Timer schedule(std::chrono::milliseconds delay, std::function<void()> callback, bool repeats);
    void insertLocked(std::chrono::steady_clock::time_point due, Entry entry);

    mutable std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_now;
    std::uint64_t m_nextSequence = 0;
    std::map<Key, Entry> m_entries;
};

} // namespace morvex
