#pragma once

#include "platform/Uuid.h"

#include <string>

namespace morvex {

// What the store needs of its tab's agent session. The agent runtime
// implements it.
class AgentConversationClient {
  public:
    virtual ~AgentConversationClient() = default;
    // Switches the session to the document's conversation threads, saving the
    // current thread first; nothing when it already belongs to that document.
    virtual void attach(const Uuid& documentID) = 0;
    // Appends the text to the composer's draft, for the person to send;
    // false when this session has no composer to stage it in.
    virtual bool stageDraft(const std::string&) { return false; }
};

} // namespace morvex
