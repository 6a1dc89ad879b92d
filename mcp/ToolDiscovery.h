#pragma once

#include "mcp/McpError.h"

#include <nlohmann/json.hpp>
#include <string>

namespace morvex {

// The answer of "agent_discover_tools": the schemas of named tools or of one
// group, or, asked for neither, the groups and every tool name.
McpResult<std::string> discoverTools(const nlohmann::json& arguments);

} // namespace morvex
