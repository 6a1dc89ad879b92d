#pragma once

#include "mcp/McpDocumentHost.h"
#include "mcp/McpError.h"

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace morvex {

// One call of a tool on the document it was routed to.
struct McpToolCall {
    std::shared_ptr<McpDocument> document;
    std::string name;
    // Always an object.
    nlohmann::json arguments;
};

using McpToolCompletion = std::function<void(McpResult<std::string>)>;
// Runs one tool and calls `done` exactly once, at once or on a later turn of
// the main loop; the handler owns its call. A tool that waits re-reads the
// document afterwards: the tab may hold another document by then.
using McpToolHandler = std::function<void(McpToolCall call, McpToolCompletion done)>;

// The tools that exist so far, by name. A catalogue tool without a handler
// answers that it is not available yet.
class McpToolRegistry {
  public:
    // Installs the handler of a catalogue tool, replacing any earlier one.
    // Refused (false) for names outside the catalogue, for the two tools
    // document routing answers itself ("agent_discover_tools",
    // "documents_list") and for the design-page tools, which the design-page
    // editor below serves.
    bool add(std::string_view name, McpToolHandler handler);
    const McpToolHandler* find(std::string_view name) const;

    // Serves "canvas_add_design_page", "canvas_update_design_page" and
    // "canvas_update_html" on a design page, told apart by the call's name.
    void setDesignPageEditor(McpToolHandler handler) { m_designPageEditor = std::move(handler); }
    const McpToolHandler* designPageEditor() const {
        return m_designPageEditor ? &m_designPageEditor : nullptr;
    }

  private:
    std::map<std::string, McpToolHandler, std::less<>> m_handlers;
    McpToolHandler m_designPageEditor;
};

} // namespace morvex
