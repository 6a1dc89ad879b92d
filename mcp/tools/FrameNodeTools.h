#pragma once

#include "mcp/McpToolRegistry.h"

namespace morvex {

// canvas_add_node (a new frame, text, shape or image on the canvas, or such a
// layer inserted into a frame's page) and canvas_reparent_node (a layer moved
// under another one of the same page, keeping where it shows). Layers go in
// through the page editor of the frame, which the tools select; neither waits
// for the page.
void registerFrameNodeTools(McpToolRegistry& tools);

} // namespace morvex
