#pragma once

#include "agent/AgentProvider.h"

#include <vector>

namespace morvex {

class AgentConversation;

// After a provider signed out: disconnects, saving their threads, the
// conversations that use it, in the order given, and forgets how they were
// signed in. Conversations of another provider, or of none, are left alone.
void disconnectAgentSessions(AgentProvider provider, const std::vector<AgentConversation*>& conversations);

} // namespace morvex
