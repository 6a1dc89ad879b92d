#pragma once

#include "platform/Uuid.h"

#include <string>

namespace morvex {

// How an agent finds the running canvas: "Use the running Morvex canvas at
// http://127.0.0.1:7357/mcp. Read this URL locally for connection instructions."
std::string agentConnectInstructions();

// The context of a tab's new agent session: the instructions, whether the
// agent works without a repository, and the document it works on.
std::string agentConnectionPrompt(const Uuid& documentID, bool hasProjectRoot);

} // namespace morvex
