#pragma once

#include "agent/AgentConversation.h"
#include "store/AgentConversationClient.h"

#include <memory>

namespace morvex {

// Lets the store reach its tab's agent conversation through the few calls it
// needs, so the store's tests run without adapter processes.
class AgentConversationBridge final : public AgentConversationClient {
  public:
    explicit AgentConversationBridge(std::shared_ptr<AgentConversation> conversation)
        : m_conversation(std::move(conversation)) {}

    void attach(const Uuid& documentID) override { m_conversation->attach(documentID); }
    bool stageDraft(const std::string& text) override {
        m_conversation->stageDraft(text);
        return true;
    }

  private:
    std::shared_ptr<AgentConversation> m_conversation;
};

} // namespace morvex
