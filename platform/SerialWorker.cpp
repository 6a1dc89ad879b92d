/*
 * Queues work under a mutex for one lazily started thread, which drains the queue before it stops.
 */
#include "platform/SerialWorker.h"

namespace morvex {

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void SerialWorker::post(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
        // Started under the lock, so two first posts can't start two threads.
        if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
    }
    m_ready.notify_one();
}

void SerialWorker::run() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_work.empty(); });
            if (m_work.empty()) return;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        // Runs without the lock, so work may itself post more.
        work();
    }
}

} // namespace morvex
