#pragma once

#include "agent/AgentProvider.h"

#include <string>
#include <vector>

namespace morvex {

// The command a person pastes into a terminal to sign the provider's program
// in: its full path when the search list finds it, quoted as one word, else
// the bare program name for the terminal's own PATH to find.
std::string agentSignInCommand(AgentProvider provider, const std::vector<std::string>& searchList);

} // namespace morvex
