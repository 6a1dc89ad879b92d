#include "agent/AgentTurn.h"

namespace morvex {

std::vector<AgentConversationEntry> AgentTurn::tools() const {
    std::vector<AgentConversationEntry> tools;
    for (const auto& entry : entries)
        if (entry.kind == AgentConversationEntry::Kind::tool) tools.push_back(entry);
    return tools;
}

std::vector<AgentTurn> AgentTurn::group(const std::vector<AgentConversationEntry>& entries) {
    std::vector<AgentTurn> turns;
    for (const auto& entry : entries) {
        if (entry.kind == AgentConversationEntry::Kind::user)
            turns.push_back(AgentTurn{entry, {}});
        else if (!turns.empty())
            turns.back().entries.push_back(entry);
    }
    return turns;
}

} // namespace morvex
