/*
 * Runs an atomic file write on a detached thread that owns its inputs, then posts the result to
 * the main queue.
 */
#include "platform/BackgroundFileWrite.h"

#include "platform/AtomicFile.h"
#include "platform/MainQueue.h"

#include <thread>

namespace morvex {

void writeFileAtomicallyInBackground(MainQueue& queue, std::filesystem::path path, std::string bytes,
                                     std::function<void(Result<void>)> done) {
    // `mutable` lets `done` be moved out of the capture below instead of copied.
    std::thread([&queue, path = std::move(path), bytes = std::move(bytes), done = std::move(done)]() mutable {
        auto written = writeFileAtomically(path, bytes);
        queue.post([done = std::move(done), written = std::move(written)] { done(written); });
    }).detach();
}

} // namespace morvex
