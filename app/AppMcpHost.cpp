/*
 * Answers the MCP endpoint's questions about documents from the delegate's contexts, leaving out
 * Home.
 */
#include "app/AppMcpHost.h"

#include "app/AppDelegate.h"
#include "app/MorvexDocumentContext.h"

namespace morvex {

std::vector<std::shared_ptr<McpDocument>> AppMcpHost::openDocuments() {
    std::vector<std::shared_ptr<McpDocument>> documents;
    for (const auto& context : m_delegate.contexts())
        if (!context->isHome()) documents.push_back(context->mcpDocument());
    return documents;
}

std::shared_ptr<McpDocument> AppMcpHost::activeDocument() {
    auto context = m_delegate.endpointContext();
    // The endpoint's context may be missing or be Home; either way there is no active document.
    if (!context || context->isHome()) return nullptr;
    return context->mcpDocument();
}

} // namespace morvex
