#pragma once

#include "mcp/McpToolRegistry.h"
#include "mcp/tools/FrameAgentRequest.h"
#include "platform/Error.h"
#include "platform/Uuid.h"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace morvex {

class PreviewCaptureService;

// What the screenshot and diagnostics tools render with.
struct PreviewCaptureTools {
    // Renders items in fresh previews out of sight.
    std::shared_ptr<PreviewCaptureService> capture;
    // Asks an HTML frame's page about one of its nodes ({"operation":
    // "bounds", "nodeId": …}) and answers the page's JSON text. Unset while
    // the canvas takes no such requests: node screenshots then say so.
    FrameAgentRequest frameAgentRequest;
};

// canvas_get_screenshot and canvas_get_preview_diagnostics.
void registerPreviewCaptureTools(McpToolRegistry& tools, PreviewCaptureTools services);

} // namespace morvex
