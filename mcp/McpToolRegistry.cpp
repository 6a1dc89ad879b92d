/*
 * Stores tool handlers by name and hands out pointers into the map, which stay valid when other
 * tools are added.
 */
#include "mcp/McpToolRegistry.h"

#include "mcp/ToolCatalog.h"

namespace morvex {

bool McpToolRegistry::add(std::string_view name, McpToolHandler handler) {
    if (!isCatalogTool(name) || name == "agent_discover_tools" || name == "documents_list" ||
        name == "canvas_add_design_page" || name == "canvas_update_design_page" || !handler)
        return false;
    m_handlers.insert_or_assign(std::string(name), std::move(handler));
    return true;
}

// Null when none is installed; std::less<> lets the view be compared without building a string.
const McpToolHandler* McpToolRegistry::find(std::string_view name) const {
    auto found = m_handlers.find(name);
    return found == m_handlers.end() ? nullptr : &found->second;
}

} // namespace morvex
