#pragma once

#include "document/DocumentFileSync.h"
#include "platform/ManualMainQueue.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace morvex::test {

// Runs `queue` until the sync's checks have reported; false after ten seconds.
inline bool waitForFileChecks(DocumentFileSync& sync, ManualMainQueue& queue) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        queue.runPending();
        if (!sync.isChecking()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A file check, its reading applied before this returns.
inline void checkFileNow(DocumentFileSync& sync, ManualMainQueue& queue, bool allowReload, bool forceRead) {
    sync.checkForChanges(allowReload, forceRead);
    if (!waitForFileChecks(sync, queue)) ADD_FAILURE() << "the file check never reported";
}

} // namespace morvex::test
