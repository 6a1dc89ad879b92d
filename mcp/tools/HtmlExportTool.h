#pragma once

#include "mcp/McpToolRegistry.h"

namespace morvex {

class MainQueue;

// canvas_export_html: one HTML frame of the current page written to a file
// with every asset it links to embedded, so the file renders anywhere. The
// frame's markup is taken when the call arrives; assets are read, downloaded
// and the file written on a worker, and the answer runs on `queue`, which
// outlives every call.
void registerHtmlExportTool(McpToolRegistry& tools, MainQueue& queue);

} // namespace morvex
