#pragma once

#include "mcp/McpToolRegistry.h"

namespace morvex {

// The one way a tool call reaches its tool, on the document it was routed
// to. Before any tool runs it refuses a "documentId" that names another
// document, answers "documents_list" for its own document, and, while the
// document's file is in question on disk, lets only reading tools through.
class McpDispatcher {
  public:
    explicit McpDispatcher(const McpToolRegistry& tools) : m_tools(tools) {}

    void call(McpToolCall call, McpToolCompletion done) const;

  private:
    // The handler for a call that passed the checks; none when the tool is
    // not available yet.
    const McpToolHandler* handlerFor(const McpToolCall& call) const;

    const McpToolRegistry& m_tools;
};

} // namespace morvex
