#pragma once

#include "agent/AgentRecords.h"

#include <string>
#include <string_view>

namespace morvex {

// What a transcript row of one tool call says about it, display-free.
struct AgentToolRow {
    // Longer first lines of a title are cut to kCutLength characters.
    static constexpr std::size_t kSummaryLength = 75;
    static constexpr std::size_t kCutLength = 70;

    // The one-line summary: the title's first non-empty line, an MCP tool's
    // own name in words, or a long line cut with "…" and its kind in front.
    static std::string summary(const AgentConversationEntry& tool);
    // The symbol of a tool status.
    static std::string icon(std::string_view status);
    // The full output is worth showing under the title.
    static bool showsOutput(const AgentConversationEntry& tool) {
        return !tool.text.empty() && tool.text != tool.title;
    }
};

} // namespace morvex
