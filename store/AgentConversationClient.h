#pragma once

#include "platform/Uuid.h"

namespace morvex {

// What the store needs of its tab's agent session. The agent runtime
// implements it.
class AgentConversationClient {
  public:
    virtual ~AgentConversationClient() = default;
    // Switches the session to the document's conversation threads, saving the
    // current thread first; nothing when it already belongs to that document.
    virtual void attach(const Uuid& documentID) = 0;
};

} // namespace morvex
