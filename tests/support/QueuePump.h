#pragma once

#include "platform/ManualMainQueue.h"

#include <chrono>
#include <functional>
#include <thread>

namespace morvex::test {

// Runs the queue's due work until `done` holds, letting other threads
// deliver; false when it still does not hold after `limit`, so a stuck peer
// fails the test instead of hanging it.
inline bool pumpUntil(ManualMainQueue& queue, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        queue.runPending();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace morvex::test
