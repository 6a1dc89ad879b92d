#pragma once

#include "platform/MainQueue.h"
#include "workspace/client/WorkspaceHub.h"

#include <mutex>

namespace morvex {

// What work that waits shares with its hub: the queue to hand results back
// on, cleared when the hub goes so late results are dropped.
struct WorkspaceHub::Handoff {
    std::mutex mutex;
    MainQueue* queue = nullptr;

    // Runs `work` on the main loop while the hub lives. Any thread.
    static void post(const std::shared_ptr<Handoff>& handoff, std::function<void()> work) {
        std::lock_guard lock(handoff->mutex);
        if (!handoff->queue) return;
        handoff->queue->post([weak = std::weak_ptr(handoff), work = std::move(work)] {
            auto strong = weak.lock();
            if (!strong) return;
            {
                std::lock_guard lock(strong->mutex);
                if (!strong->queue) return;
            }
            work();
        });
    }
};

Error workspaceError(std::string message, std::string_view code = kWorkspaceError);

} // namespace morvex
