/*
 * Builds the text that points an agent at the canvas; the longer prompt extends the shorter, so
 * both give the same address.
 */
#include "agent/AgentConnectionPrompt.h"

#include "agent/AgentConversation.h"

namespace morvex {

std::string agentConnectInstructions() {
    return "Use the running Morvex canvas at " + std::string(AgentConversation::kMcpServerURL) +
           ". Read this URL locally for connection instructions.";
}

std::string agentConnectionPrompt(const Uuid& documentID, bool hasProjectRoot) {
    // The optional sentence brings its own leading space.
    return agentConnectInstructions() + (hasProjectRoot ? "" : " Work without a repository.") +
           " Target file: " + documentID.toString() + ".";
}

} // namespace morvex
