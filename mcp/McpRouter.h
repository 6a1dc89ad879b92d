#pragma once

#include "mcp/McpDispatcher.h"
#include "mcp/McpSession.h"

#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Decides which open document a tool call acts on: the one its "documentId"
// names, else the one named by an artboard reference it resolves, else the
// session's. A document that is not open is never replaced by another one.
class McpRouter {
  public:
    McpRouter(McpDocumentHost& host, const McpDispatcher& dispatcher)
        : m_host(host), m_dispatcher(dispatcher) {}

    void route(const std::string& name, const nlohmann::json& arguments, McpSession& session,
               McpToolCompletion done) const;

  private:
    McpDocumentHost& m_host;
    const McpDispatcher& m_dispatcher;
};

// The document id of the first artboard reference
// ("morvex://document/<id>/artboard/<id>", ids of hexadecimal digits and
// hyphens, case-sensitive scheme) anywhere in `text`.
std::optional<std::string> referencedDocumentID(std::string_view text);

} // namespace morvex
