#pragma once

#include "mcp/McpDocumentHost.h"
#include "mcp/McpToolRegistry.h"

#include <chrono>
#include <nlohmann/json.hpp>

namespace morvex {
class MainQueue;
}

namespace morvex {

void registerAgentBootstrapTool(McpToolRegistry& tools);
// canvas_create, canvas_open, canvas_save, canvas_clear, canvas_history.
void registerDocumentTools(McpToolRegistry& tools);
// canvas_update_frame, canvas_layout, canvas_fit_all, canvas_delete_item.
void registerArrangementTools(McpToolRegistry& tools);
void registerSelectionTool(McpToolRegistry& tools);
// comments_list, comments_reply, comments_update, comments_resolve, comments_delete.
void registerCommentTools(McpToolRegistry& tools);
void registerCanvasStateTool(McpToolRegistry& tools);
// workspace_connect and the workspace status, outdated and diff tools.
void registerWorkspaceTools(McpToolRegistry& tools);
// The Storybook server tools and the story listing and source tools. A start
// that takes longer than `startWait` is answered as still starting.
void registerStorybookTools(McpToolRegistry& tools, std::chrono::milliseconds startWait);
// canvas_add_story, canvas_update_story, canvas_set_globals and the web page tools.
void registerStoryTools(McpToolRegistry& tools);
// canvas_performance: recordings, the paced exercise and the resource counters
// of the tab's canvas; the exercise's steps run on `queue`.
void registerCanvasPerformanceTool(McpToolRegistry& tools, MainQueue& queue);

// What the person has selected in the document: the selected items of the
// current page, the inspector's item among them, and the elements selected
// inside the one item whose page is being edited. Shared by
// canvas_get_selection and canvas_get_state.
nlohmann::json selectionPayload(McpDocument& document);

} // namespace morvex
