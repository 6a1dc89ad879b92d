#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace morvex {

// One thread of its own that runs the work handed to it, one piece at a
// time in the order given, so work that must not overtake itself (hashing,
// then writing what was hashed) stays off the main loop and in order. The
// thread starts with the first piece. Destroying the worker runs what was
// handed to it before and waits for it, so a write asked for is never lost;
// work that may be skipped then checks a flag of its own. Work hands its
// results to the main loop itself (MainQueue::post).
class SerialWorker {
  public:
    SerialWorker() = default;
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> work);

  private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_work;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace morvex
