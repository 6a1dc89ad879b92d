#pragma once

#include "document/DocumentFileSync.h"
#include "platform/MainQueue.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace morvex {

// The road from a sync's workers back to the main queue. The sync empties it
// when it goes, under the lock, so a worker finishing later posts nothing:
// the queue outlives the sync, never necessarily the worker.
struct DocumentFileSync::Handoff {
    std::mutex mutex;
    MainQueue* queue = nullptr;
    DocumentFileSync* sync = nullptr;

    static void post(const std::shared_ptr<Handoff>& self, std::function<void(DocumentFileSync&)> work) {
        std::lock_guard lock(self->mutex);
        if (!self->queue) return;
        self->queue->post([self, work = std::move(work)] {
            // The sync goes on this thread, so reading it here needs no lock.
            if (self->sync) work(*self->sync);
        });
    }
};

// Recovery copies of one document go to one file; they take turns in the
// order asked, so the newest content is written last and two writes never
// race for the same name.
struct DocumentFileSync::RecoveryTurns {
    std::mutex mutex;
    std::condition_variable turnChanged;
    std::uint64_t issued = 0;
    std::uint64_t serving = 1;

    std::uint64_t take() {
        std::lock_guard lock(mutex);
        return ++issued;
    }
    // Runs `write` once every earlier ticket's write has run.
    template <typename Write> auto inTurn(std::uint64_t ticket, Write&& write) {
        {
            std::unique_lock lock(mutex);
            turnChanged.wait(lock, [&] { return serving == ticket; });
        }
        auto result = write();
        {
            std::lock_guard lock(mutex);
            ++serving;
        }
        turnChanged.notify_all();
        return result;
    }
    // Returns once every ticket taken so far has been written.
    void waitUntilWritten() {
        std::unique_lock lock(mutex);
        turnChanged.wait(lock, [&] { return serving > issued; });
    }
};

} // namespace morvex
