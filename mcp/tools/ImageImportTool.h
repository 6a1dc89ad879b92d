#pragma once

#include "mcp/McpToolRegistry.h"

namespace morvex {

class MainQueue;

// canvas_import_image: a local image file taken into the frame-asset store,
// read and stored on a worker; the answer runs on `queue`, which outlives
// every call.
void registerImageImportTool(McpToolRegistry& tools, MainQueue& queue);

} // namespace morvex
