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
class McpMainThreadHandoff {
  public:
    explicit McpMainThreadHandoff(MainQueue& mainQueue) : m_mainQueue(mainQueue) {}

    // From any thread; runs on the main queue in the order handed over.
    void post(std::function<void()> work);

  private:
    struct Pending {
        std::mutex mutex;
        std::deque<std::function<void()>> work;
    };
    static constexpr std::chrono::milliseconds kLongestBatch{4};

    static void runBatch(const std::shared_ptr<Pending>& pending, MainQueue& queue);

    MainQueue& m_mainQueue;
    // Shared with the posted batch, which may run after this has gone.
    std::shared_ptr<Pending> m_pending = std::make_shared<Pending>();
};

} // namespace morvex
