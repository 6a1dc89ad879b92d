#pragma once

#include "platform/MainQueue.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace morvex {

// Work the endpoint's connection thread hands to the main thread, taken in
// batches: one turn of the main loop runs everything handed over since the
// last one, so a burst of agents' requests costs the window one wake of its
// loop rather than one each.
//
// It begins held: while the application is still building its window, the
// tabs that work acts on are not there yet, so the work waits, in order,
// until `release`.
class McpMainThreadHandoff {
  public:
    explicit McpMainThreadHandoff(MainQueue& mainQueue) : m_mainQueue(mainQueue) {}

    // From any thread; runs on the main queue in the order handed over, once released.
    void post(std::function<void()> work);
    // From any thread: what waits, and all handed over from now on, goes to the main queue.
    void release();

  private:
    struct Pending {
        std::mutex mutex;
        std::deque<std::function<void()>> work;
        bool held = true;
    };
    static constexpr std::chrono::milliseconds kLongestBatch{4};

    void postBatch();
    static void runBatch(const std::shared_ptr<Pending>& pending, MainQueue& queue);

    MainQueue& m_mainQueue;
    // Shared with the posted batch, which may run after this has gone.
    std::shared_ptr<Pending> m_pending = std::make_shared<Pending>();
};

} // namespace morvex
