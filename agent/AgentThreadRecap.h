#pragma once

#include "agent/AgentRecords.h"

#include <cstddef>
#include <string>
#include <vector>

namespace morvex {

// What an agent is told of a thread it did not see: when a saved thread goes
// on in a new session (the agent cannot resume the old one), the new
// session would otherwise start with no memory of it.
struct AgentThreadRecap {
    static constexpr std::size_t kLimit = 16 * 1024;

    // The entries as "Person:", "Agent:" and "Tool:" lines, the newest kept
    // when they do not fit in `limit` bytes; empty without entries.
    static std::string text(const std::vector<AgentConversationEntry>& entries, std::size_t limit = kLimit);
};

} // namespace morvex
