#pragma once

#include "document/CanvasModel.h"
#include "document/DocumentFileSync.h"
#include "platform/ManualMainQueue.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace morvex::test {

// Runs `queue` until `done` holds; false after ten seconds.
template <typename Done> bool runQueueUntil(ManualMainQueue& queue, Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        queue.runPending();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Runs `queue` until the sync's checks, reloads and recovery copies have
// reported; false after ten seconds.
inline bool waitForFileChecks(DocumentFileSync& sync, ManualMainQueue& queue) {
    return runQueueUntil(queue, [&] { return !sync.isBusy(); });
}

// Runs `queue` until the model's autosave on its worker, and what the sync
// does after it, have reported; false after ten seconds.
inline bool waitForSaves(CanvasModel& model, ManualMainQueue& queue) {
    return runQueueUntil(queue, [&] { return !model.isSaving() && !model.fileSync().isBusy(); });
}

// A file check, its reading applied before this returns.
inline void checkFileNow(DocumentFileSync& sync, ManualMainQueue& queue, bool allowReload, bool forceRead) {
    sync.checkForChanges(allowReload, forceRead);
    if (!waitForFileChecks(sync, queue)) ADD_FAILURE() << "the file check never reported";
}

} // namespace morvex::test
