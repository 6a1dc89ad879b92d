/*
 * Keeps the last reported level and passes each report on to the listeners, with a timer that
 * feeds a later return to normal through the same path.
 */
#include "canvas/MemoryPressureMonitor.h"

#include <algorithm>

namespace morvex {

MemoryPressureMonitor::MemoryPressureMonitor(MainQueue& queue, std::chrono::milliseconds calmDown)
    : m_queue(queue), m_calmDown(calmDown) {}

// Only a weak reference is kept, and the listener hears nothing until the next report.
MemoryPressureMonitor::Subscription MemoryPressureMonitor::listen(Listener listener) {
    auto subscription = std::make_shared<Listener>(std::move(listener));
    m_listeners.push_back(subscription);
    return subscription;
}

void MemoryPressureMonitor::report(MemoryPressureLevel level) {
    m_level = level;
    if (level == MemoryPressureLevel::normal)
        m_calmDownTimer.cancel();
    else
        m_calmDownTimer = m_queue.postAfter(m_calmDown, [this] { report(MemoryPressureLevel::normal); });
    deliver();
}

void MemoryPressureMonitor::deliver() {
    std::erase_if(m_listeners, [](const std::weak_ptr<Listener>& listener) { return listener.expired(); });
    // A copy: a listener may subscribe or unsubscribe while it is called.
    auto listeners = m_listeners;
    // Locking skips a listener dropped earlier in this round and keeps the one being called alive
    // until it returns.
    for (const auto& weak : listeners)
        if (auto listener = weak.lock()) (*listener)(m_level);
}

} // namespace morvex
