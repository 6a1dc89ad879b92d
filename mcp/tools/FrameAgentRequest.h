#pragma once

#include "platform/Error.h"
#include "platform/Uuid.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace morvex {

class McpDocument;

// Sends one request ({"operation": "outline" | "find" | "html" | "bounds" |
// "select" | "edit" | …}) into an HTML frame's page and answers the page's
// JSON text unchanged, or why the page could not be asked. The tools that look
// into or edit a frame's nodes share it; the application supplies it over the
// tab's canvas.
using FrameAgentRequest =
    std::function<void(McpDocument& document, const Uuid& itemID, const nlohmann::json& request,
                       std::function<void(Result<std::string>)> done)>;

} // namespace morvex
