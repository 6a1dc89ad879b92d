#pragma once

#include "platform/MainQueue.h"

#include <thread>
#include <utility>

namespace morvex {

// Runs blocking work (reading, decoding and storing a file) on a thread of its
// own and hands its result to `done` on a later turn of the main loop, so a
// tool never holds the window while the disk works. `queue` outlives the work.
template <typename Work, typename Done> void runOffMainLoop(MainQueue& queue, Work work, Done done) {
    std::thread([&queue, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        queue.post(
            [result = std::move(result), done = std::move(done)]() mutable { done(std::move(result)); });
    }).detach();
}

} // namespace morvex
