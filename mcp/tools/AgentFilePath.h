#pragma once

#include "mcp/McpError.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace morvex {

// A file path an agent passed as a tool argument.
struct AgentFilePath {
    // As the agent wrote it, for answers that repeat it.
    std::string given;
    // Made absolute: a relative path counts from the application's working
    // folder. Not otherwise rewritten, so ".." and links mean what the file
    // system makes of them.
    std::filesystem::path resolved;
};

// The non-empty path under `key`, read by requiredPathArgument(): a path
// with a NUL is refused, since the system would read it only up to the NUL
// and so act on another file than the one named.
McpResult<AgentFilePath> agentFilePath(const nlohmann::json& arguments, std::string_view key);

} // namespace morvex
