#pragma once

#include "platform/MainQueue.h"
#include "workspace/client/WorkspaceHub.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// One origin's token as far as the hub knows it.
struct WorkspaceHub::TokenEntry {
    // Set once the keyring answered or a token was stored: the token, or
    // none when the keyring holds no usable one.
    std::optional<std::optional<std::string>> known;
    // A keyring read in flight, told apart from later ones by its generation.
    bool reading = false;
    std::uint64_t generation = 0;
    // Waiting for the read.
    std::vector<Completion<std::string>> waiters;
};

Error workspaceError(std::string message, std::string_view code = kWorkspaceError);

// A transport failure as a person reads it: an answer past the hub's limit
// says so and what survives; anything else passes unchanged.
Error workspaceTransportError(Error error, std::string_view tooLargeMessage);

} // namespace morvex
