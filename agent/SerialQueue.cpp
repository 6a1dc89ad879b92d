/*
 * Callers push work under the mutex and one thread takes it from the front, running each item with
 * the mutex released so that items may queue more.
 */
#include "agent/SerialQueue.h"

namespace morvex {

SerialQueue::SerialQueue() : m_thread([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SerialQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void SerialQueue::waitUntilIdle() {
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: the last item has left it while still running.
    m_idle.wait(lock, [this] { return m_work.empty() && !m_running; });
}

void SerialQueue::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_work.empty(); });
        // Empty here means stopping, so queued work is finished before the thread ends.
        if (m_work.empty()) return;
        auto work = std::move(m_work.front());
        m_work.pop_front();
        m_running = true;
        lock.unlock();
        work();
        lock.lock();
        m_running = false;
        if (m_work.empty()) m_idle.notify_all();
    }
}

} // namespace morvex
