/*
 * Answers a client that wants to know which tools exist and how to call them. Names and group are
 * read from the arguments and checked first, and only then is the catalogue filtered. With both
 * given, a tool must pass both filters. The result is JSON text or an error, and nothing is kept
 * between calls.
 */
#include "mcp/ToolDiscovery.h"

#include "mcp/McpToolResult.h"
#include "mcp/TextPrefix.h"
#include "mcp/ToolCatalog.h"
#include "mcp/ToolGroups.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace morvex {

namespace {

// Gives nothing when "names" is absent, is not an array or holds a non-text element, and the
// caller then applies no name filter. An empty array is different: it counts as a filter that
// matches no tool.
std::optional<std::vector<std::string>> requestedNames(const nlohmann::json& arguments) {
    auto names = arguments.find("names");
    if (names == arguments.end() || !names->is_array() ||
        !std::ranges::all_of(*names, [](const nlohmann::json& name) { return name.is_string(); }))
        return std::nullopt;
    return names->get<std::vector<std::string>>();
}

// The names a client asked for, as an error quotes them: a few, each cut short.
std::string joined(const std::vector<std::string>& names) {
    // Bounds the error text whatever the client sends: 12 names give 10 quoted ones and " and 2
    // more".
    constexpr std::size_t kQuotedNames = 10;
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kQuotedNames; ++i)
        text += (text.empty() ? "" : ", ") + quotedExcerpt(names[i]);
    if (names.size() > kQuotedNames) text += " and " + std::to_string(names.size() - kQuotedNames) + " more";
    return text;
}

} // namespace

McpResult<std::string> discoverTools(const nlohmann::json& arguments) {
    auto names = requestedNames(arguments);
    std::optional<std::string> group;
    if (auto found = arguments.find("group"); found != arguments.end() && found->is_string())
        group = found->get<std::string>();

    // This check also guards the guidance lookup below, which dereferences its result without a
    // test.
    if (group && std::ranges::find(toolGroupNames(), *group) == toolGroupNames().end())
        return mcpFail("Unknown tool group; omit group to list groups.", "UNKNOWN_TOOL_GROUP");

    std::vector<std::string> unknownNames;
    if (names) {
        for (const auto& name : *names)
            if (!isCatalogTool(name)) unknownNames.push_back(name);
        // Fails only when every name is unknown. With one unknown among three, the known tools are
        // still returned and the stray one is reported in unknownNames.
        if (!unknownNames.empty() && unknownNames.size() == names->size())
            return mcpFail("Unknown tools: " + joined(unknownNames) +
                               ". Use bootstrap commonTools, or discover without arguments to list names.",
                           "UNKNOWN_TOOL");
    }

    nlohmann::json answer;
    if (!names && !group) {
        answer["groups"] = toolGroupSummaries();
        answer["toolNames"] = toolNames();
    } else {
        auto tools = nlohmann::json::array();
        for (const auto& record : toolCatalog()) {
            auto name = record["name"].get<std::string>();
            // Looping over the catalogue gives its order, not the client's, and a name asked for
            // twice yields one record.
            bool named = !names || std::ranges::find(*names, name) != names->end();
            bool inGroup = !group || toolGroup(name) == *group;
            if (named && inGroup) tools.push_back(nlohmann::json(record));
        }
        answer["tools"] = std::move(tools);
        if (group) answer["guidance"] = nlohmann::json::array({*toolGroupGuidance(*group)});
    }
    if (!unknownNames.empty()) answer["unknownNames"] = unknownNames;

    auto text = jsonText(answer);
    if (!text) return std::unexpected(McpError(text.error()));
    return *text;
}

} // namespace morvex
