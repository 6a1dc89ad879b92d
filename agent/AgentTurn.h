#pragma once

#include "agent/AgentRecords.h"

#include <optional>
#include <string>
#include <vector>

namespace morvex {

// One turn of a thread: the user's prompt and the entries that answer it.
struct AgentTurn {
    AgentConversationEntry prompt;
    std::vector<AgentConversationEntry> entries;

    const Uuid& id() const { return prompt.id; }
    // The turn's tool entries, in order.
    std::vector<AgentConversationEntry> tools() const;
    // The messages before the last tool call: the agent's progress.
    std::vector<AgentConversationEntry> progress() const;
    // The messages after the last tool call (all of them without one),
    // joined by a blank line.
    std::string reply() const;
    // While running, the tool to show: the latest still pending or in
    // progress, else the last one.
    std::optional<AgentConversationEntry> currentTool() const;
    // How many tool calls failed.
    std::size_t failures() const;
    // "Activity · 3" while running, else the count of tool calls or, after a
    // turn of a second or more, how long it worked.
    std::string activityTitle(bool running) const;

    // Each user entry opens a turn and takes the entries after it up to the
    // next user entry; entries before the first user entry belong to none.
    static std::vector<AgentTurn> group(const std::vector<AgentConversationEntry>& entries);

    friend bool operator==(const AgentTurn&, const AgentTurn&) = default;
};

} // namespace morvex
