#pragma once

#include "mcp/McpDocumentHost.h"

namespace morvex {

class AppDelegate;

// The open tabs as the MCP endpoint sees them: document tabs only, never Home.
class AppMcpHost final : public McpDocumentHost {
  public:
    explicit AppMcpHost(AppDelegate& delegate) : m_delegate(delegate) {}

    std::vector<std::shared_ptr<McpDocument>> openDocuments() override;
    std::shared_ptr<McpDocument> activeDocument() override;

  private:
    AppDelegate& m_delegate;
};

} // namespace morvex
