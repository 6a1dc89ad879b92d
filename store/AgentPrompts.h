#pragma once

#include <string>
#include <string_view>

namespace morvex {

// The texts through which the store points coding agents at this canvas;
// the connection prompt itself is the agent runtime's (agentConnectionPrompt).
struct AgentPrompts {
    // Where the running application serves agents; only this machine can reach it.
    static std::string_view mcpEndpoint();
    // Copied by the canvas for agents that should work through the open comments.
    static const std::string& resolveCommentsInstructions();
};

} // namespace morvex
