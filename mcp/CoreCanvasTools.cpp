/*
 * Registers the canvas tool groups with one server's tool collection; two groups also take
 * something from the server itself, the wait for a storybook start and the queue for performance
 * measurements.
 */
#include "mcp/CoreCanvasTools.h"

#include "mcp/McpServer.h"
#include "mcp/tools/CanvasTools.h"

namespace morvex {

void registerCoreCanvasTools(McpServer& server) {
    auto& tools = server.tools();
    registerAgentBootstrapTool(tools);
    registerDocumentTools(tools);
    registerArrangementTools(tools);
    registerSelectionTool(tools);
    registerCommentTools(tools);
    registerCanvasStateTool(tools);
    registerWorkspaceTools(tools);
    registerStorybookTools(tools, server.options().storybookStartWait);
    registerStoryTools(tools);
    registerCanvasPerformanceTool(tools, server.queue());
}

} // namespace morvex
