#pragma once

#include "platform/MainQueue.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace morvex {

// One kind of asynchronous work of a view, running at most once: starting it
// again or cancelling it makes every step of the earlier run stale. Each
// step of a run checks its ticket before it acts; the run's sleep is a timer
// that dies with the slot.
class TaskSlot {
  public:
    using Ticket = std::uint64_t;

    Ticket start() {
        cancel();
        return m_active = ++m_last;
    }
    void cancel() {
        m_active = 0;
        m_sleep.cancel();
    }
    // The run ended by itself.
    void finish(Ticket ticket) {
        if (isCurrent(ticket)) m_active = 0;
    }
    bool isCurrent(Ticket ticket) const { return ticket != 0 && ticket == m_active; }
    bool isRunning() const { return m_active != 0; }

    // Runs `then` after `delay`, unless the slot is cancelled or started again first.
    void sleep(MainQueue& queue, std::chrono::milliseconds delay, std::function<void()> then) {
        m_sleep = queue.postAfter(delay, std::move(then));
    }

  private:
    Ticket m_last = 0;
    Ticket m_active = 0;
    Timer m_sleep;
};

} // namespace morvex
