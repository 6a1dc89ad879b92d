/*
 * Walks the list once, skipping null pointers, and disconnects each matching conversation before
 * clearing its account.
 */
#include "agent/AgentSessions.h"

#include "agent/AgentConversation.h"

namespace morvex {

void disconnectAgentSessions(AgentProvider provider, const std::vector<AgentConversation*>& conversations) {
    for (auto* conversation : conversations) {
        if (!conversation || conversation->provider() != provider) continue;
        conversation->disconnect(true);
        conversation->clearAccount();
    }
}

} // namespace morvex
