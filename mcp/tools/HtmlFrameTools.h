#pragma once

#include "mcp/McpToolRegistry.h"
#include "mcp/tools/FrameAgentRequest.h"

namespace morvex {

// canvas_add_html, canvas_edit_node, canvas_edit_nodes and canvas_update_html
// on HTML frames. The node edits are carried out by the frame's page through
// `frameAgentRequest`; without one they are not installed. The creating and
// editing tools answer with a mutation receipt, whose screenshot runs through
// `tools` as any other call would.
void registerHtmlFrameTools(McpToolRegistry& tools, FrameAgentRequest frameAgentRequest);

} // namespace morvex
