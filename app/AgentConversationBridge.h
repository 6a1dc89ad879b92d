#pragma once

#include "agent/AgentConversation.h"
#include "store/AgentConversationClient.h"

#include <memory>

namespace morvex {

// Lets the store reach its tab's agent conversation without the store knowing
// the agent runtime: the store sits below it.
class AgentConversationBridge final : public AgentConversationClient {
  public:
    explicit AgentConversationBridge(std::shared_ptr<AgentConversation> conversation)
        : m_conversation(std::move(conversation)) {}

    void attach(const Uuid& documentID) override { m_conversation->attach(documentID); }

  private:
    std::shared_ptr<AgentConversation> m_conversation;
};

} // namespace morvex
