#include "platform/ManualMainQueue.h"

#include <algorithm>
#include <glib.h>

namespace morvex {

ManualMainQueue::ManualMainQueue(std::chrono::steady_clock::time_point start) : m_now(start) {}

ManualMainQueue::~ManualMainQueue() {
    std::map<Key, Entry> entries;
    {
        std::lock_guard lock(m_mutex);
        entries.swap(m_entries);
    }
    // Handles that outlive the queue must read as inactive, not as scheduled
    // on a queue that will never run them.
    for (auto& [key, entry] : entries)
        if (entry.timer) entry.timer->cancel();
}

void ManualMainQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        insertLocked(m_now, Entry{std::move(work), nullptr, {}});
    }
    // A test may be waiting in the thread's GLib loop for what a worker hands
    // back; without this, it would sleep until something else woke the loop.
    g_main_context_wakeup(nullptr);
}

Timer ManualMainQueue::postAfter(std::chrono::milliseconds delay, std::function<void()> callback) {
    return schedule(std::max(delay, std::chrono::milliseconds(0)), std::move(callback), false);
}

Timer ManualMainQueue::every(std::chrono::milliseconds interval, std::function<void()> callback) {
    return schedule(std::max(interval, std::chrono::milliseconds(1)), std::move(callback), true);
}

std::chrono::steady_clock::time_point ManualMainQueue::now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

Timer ManualMainQueue::schedule(std::chrono::milliseconds delay, std::function<void()> callback,
                                bool repeats) {
    auto state = std::make_shared<Timer::State>(std::move(callback), repeats);
    std::lock_guard lock(m_mutex);
    insertLocked(m_now + delay, Entry{nullptr, state, delay});
    return Timer(std::move(state));
}

void ManualMainQueue::insertLocked(std::chrono::steady_clock::time_point due, Entry entry) {
    m_entries.emplace(Key{due, m_nextSequence++}, std::move(entry));
}

std::size_t ManualMainQueue::advance(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    const auto target = m_now + std::max(duration, std::chrono::milliseconds(0));
    std::size_t ran = 0;
    while (!m_entries.empty() && m_entries.begin()->first.first <= target) {
        auto node = m_entries.extract(m_entries.begin());
        m_now = std::max(m_now, node.key().first);
        Entry entry = std::move(node.mapped());
        // Callbacks post and schedule more work, so none runs under the lock.
        lock.unlock();
        bool again = false;
        if (entry.timer) {
            if (entry.timer->isActive()) ++ran;
            again = entry.timer->fire();
        } else {
            ++ran;
            entry.work();
        }
        lock.lock();
        if (again) {
            const auto due = m_now + entry.interval;
            insertLocked(due, std::move(entry));
        }
    }
    m_now = std::max(m_now, target);
    return ran;
}

std::size_t ManualMainQueue::pendingCount() const {
    std::lock_guard lock(m_mutex);
    return std::count_if(m_entries.begin(), m_entries.end(), [](const auto& item) {
        return !item.second.timer || item.second.timer->isActive();
    });
}

} // namespace morvex
