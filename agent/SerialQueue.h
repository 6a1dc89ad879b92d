#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace morvex {

// Runs work one item at a time, in the order given, on a thread of its own.
class SerialQueue {
  public:
    SerialQueue();
    // Finishes what was queued, then ends the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> work);
    // Blocks until everything queued so far has run.
    void waitUntilIdle();

  private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_work;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace morvex
