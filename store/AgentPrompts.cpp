/*
 * Supplies texts for agents, with the server address taken from AgentConversation in one place.
 */
#include "store/AgentPrompts.h"

#include "agent/AgentConversation.h"

namespace morvex {

std::string_view AgentPrompts::mcpEndpoint() {
    return AgentConversation::kMcpServerURL;
}

const std::string& AgentPrompts::resolveCommentsInstructions() {
    // Built on the first call, so the returned reference stays valid afterwards.
    static const std::string text = "Resolve the open comments in Morvex at " + std::string(mcpEndpoint()) +
                                    ". Read the URL locally for connection instructions.";
    return text;
}

} // namespace morvex
