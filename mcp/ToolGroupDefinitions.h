#pragma once

#include "mcp/ToolSchema.h"

#include <vector>

namespace morvex {

// The tools of each group with their descriptions and input schemas, one
// file per group. The catalogue puts them in its own order.
std::vector<ToolDefinition> coreToolDefinitions();
std::vector<ToolDefinition> inspectionToolDefinitions();
std::vector<ToolDefinition> htmlToolDefinitions();
std::vector<ToolDefinition> reactToolDefinitions();
std::vector<ToolDefinition> commentsToolDefinitions();
std::vector<ToolDefinition> workspaceToolDefinitions();
std::vector<ToolDefinition> storybookToolDefinitions();

} // namespace morvex
