#pragma once

#include "document/CanvasRecords.h"
#include "mcp/McpError.h"
#include "mcp/McpToolRegistry.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace morvex {

class CanvasModel;

// The body of a tool that runs from start to end in one turn of the main
// loop, so nothing else changes the document while it works.
using SynchronousToolBody = McpResult<std::string> (*)(McpDocument& document,
                                                       const nlohmann::json& arguments);
McpToolHandler synchronousTool(SynchronousToolBody body);

// A tool's answer as JSON text: compact, keys sorted, "/" unescaped.
McpResult<std::string> jsonAnswer(const nlohmann::json& value);

// The item of the current page with this id; items of other pages are not found.
std::optional<CanvasNode> itemOnCurrentPage(const CanvasModel& model, const Uuid& id);
// The item of the current page named by the "itemId" argument, in either letter case.
McpResult<CanvasNode> requiredItem(const CanvasModel& model, const nlohmann::json& arguments);

// The item carries visual edits made in its page editor: its design edits
// hold a non-empty "nodes" or "removed" list.
bool hasVisualOverrides(const CanvasNode& item);

} // namespace morvex
