#pragma once

#include "mcp/McpToolRegistry.h"

#include <memory>

namespace morvex {

class WorkspaceHub;
class WorkspaceWebCapture;

// canvas_publish_web: every item of the tab's workspace canvas published as
// a read-only web page through the document's workspace, rendered by
// `capture` as still markup. The agent must send publish: true, and may name
// the share token it expects the canvas to carry already, so it never
// publishes into a link it did not mean. `hub` outlives every call.
void registerWebPublishTool(McpToolRegistry& tools, WorkspaceHub& hub,
                            std::shared_ptr<WorkspaceWebCapture> capture);

} // namespace morvex
