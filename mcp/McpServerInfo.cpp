/*
 * Builds the result object of the MCP handshake from constants; the version alone comes from the
 * caller. Nothing here keeps state, so both functions can run on whichever thread answers the
 * request.
 */
#include "mcp/McpServerInfo.h"

namespace morvex {

// The view points at static storage and stays valid for the whole run. Adjacent literals are
// joined as they stand: a piece that ends in mid-sentence needs its own trailing space, and only
// \n breaks a line.
std::string_view serverInstructions() {
    static constexpr std::string_view kInstructions =
        "Start with agent_bootstrap(documentId: copied Target file); omit only without a target. Verify and "
        "reuse "
        "the returned documentId; never substitute an unavailable target. HTTP sessions stay pinned: reuse "
        "Mcp-Session-Id.\n"
        "\n"
        "Connecting alone means report readiness: preserve contents, workspace, selection and viewport; do "
        "not "
        "discover repositories or start servers. Clear/save only when requested.\n"
        "\n"
        "HTML/webpage work needs no repository or Storybook. Use existing schemas; otherwise call "
        "agent_discover_tools for needed names or one group.\n"
        "Frames are resizable vertically and horizontally; designs should be responsive to both width and "
        "height "
        "changes.\n"
        "\n"
        "Use MCP for canvas work, except Git conflict resolution followed by reload. Receipts include "
        "geometry: "
        "avoid redundant state reads. Optional preview failure does not undo a write; retry inspection only. "
        "Keep "
        "transport details out of user updates.";
    return kInstructions;
}

nlohmann::ordered_json initializeResult(std::string_view version) {
    nlohmann::ordered_json serverInfo;
    serverInfo["name"] = kMcpServerName;
    serverInfo["title"] = "Morvex Desktop (local Linux app)";
    serverInfo["version"] = version;

    nlohmann::ordered_json result;
    result["protocolVersion"] = kMcpProtocolVersion;
    // The nested braces make an object with one member; its empty object announces tools without
    // optional extras such as list-change notices.
    result["capabilities"] = {{"tools", nlohmann::ordered_json::object()}};
    result["serverInfo"] = std::move(serverInfo);
    result["instructions"] = serverInstructions();
    return result;
}

} // namespace morvex
