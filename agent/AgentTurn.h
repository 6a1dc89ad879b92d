#pragma once

#include "agent/AgentRecords.h"

#include <vector>

namespace morvex {

// One turn of a thread: the user's prompt and the entries that answer it.
struct AgentTurn {
    AgentConversationEntry prompt;
    std::vector<AgentConversationEntry> entries;

    const Uuid& id() const { return prompt.id; }
    // The turn's tool entries, in order.
    std::vector<AgentConversationEntry> tools() const;

    // Each user entry opens a turn and takes the entries after it up to the
    // next user entry; entries before the first user entry belong to none.
    static std::vector<AgentTurn> group(const std::vector<AgentConversationEntry>& entries);

    friend bool operator==(const AgentTurn&, const AgentTurn&) = default;
};

} // namespace morvex
