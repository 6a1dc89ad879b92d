/*
 * Reads a path argument through requiredPathArgument() and makes it absolute, keeping both forms;
 * the file need not exist, and a failure to resolve names the argument.
 */
#include "mcp/tools/AgentFilePath.h"

#include "mcp/McpArguments.h"

namespace morvex {

McpResult<AgentFilePath> agentFilePath(const nlohmann::json& arguments, std::string_view key) {
    auto given = TRY(requiredPathArgument(arguments, key));
    std::error_code error;
    auto resolved = std::filesystem::absolute(std::filesystem::path(given), error);
    if (error)
        return mcpFail("Could not resolve the " + std::string(key) + " " + given + ": " + error.message());
    return AgentFilePath{std::move(given), std::move(resolved)};
}

} // namespace morvex
