/*
 * Registers the tools that look into frames and resolves artboard references. Outline, find and
 * node lookups go to the frame's page through pageAnsweredFrameTool(), while a reference is
 * answered from the document alone. For that, the text is scanned for two ids, both must parse as
 * UUIDs, the first must be the open document's and the second an item of its current page. Only
 * then is the JSON answer built.
 */
#include "mcp/tools/FrameInspectionTools.h"

#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "document/FrameDiagnostics.h"
#include "mcp/McpArguments.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/FrameToolPreparation.h"
#include "platform/JsonWriter.h"

namespace morvex {

namespace {

constexpr std::string_view kNextSteps =
    "Use canvas_get_screenshot to see the artboard; canvas_find_nodes to locate text or roles; "
    "canvas_get_node "
    "for bounded HTML. Refresh tools/list if these tools are absent from the client inventory.";

// Looser than a UUID: the length and the places of the hyphens are left to Uuid::parse() in
// resolveArtboardReference().
bool isReferenceIDCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

// The result is a view into `text` and may be empty: "ab-12/x" gives "ab-12", "xyz" gives nothing.
std::string_view leadingReferenceID(std::string_view text) {
    std::size_t length = 0;
    while (length < text.size() && isReferenceIDCharacter(text[length]))
        ++length;
    return text.substr(0, length);
}

std::string_view artboardType(const CanvasNode& item) {
    if (htmlContent(item)) return "html";
    if (storyContent(item)) return "story";
    if (designPageContent(item)) return "designPage";
    // The fallback for an item with none of the three contents above, so a new content type needs
    // its own test before this line.
    return "webpage";
}

nlohmann::json artboardSummary(const CanvasNode& item) {
    nlohmann::json artboard{{"id", item.id.toString()},  {"title", item.title}, {"width", item.width},
                            {"height", item.height},     {"x", item.x},         {"y", item.y},
                            {"type", artboardType(item)}};
    // Other types get no "diagnostics" key at all, rather than an empty one.
    if (const auto* html = htmlContent(item))
        artboard["diagnostics"] = FrameDiagnostics(html->html).payload();
    return artboard;
}

} // namespace

// A plain scan rather than a regular expression: the text may be a long
// paste, and backtracking matchers recurse per character.
std::optional<ArtboardReferenceIDs> findArtboardReference(std::string_view text) {
    constexpr std::string_view kPrefix = "morvex://document/";
    constexpr std::string_view kArtboard = "/artboard/";
    for (auto start = text.find(kPrefix); start != std::string_view::npos;
         start = text.find(kPrefix, start + 1)) {
        auto rest = text.substr(start + kPrefix.size());
        auto documentID = leadingReferenceID(rest);
        // The id was cut from the front of `rest`, so substr() stays within bounds even when
        // nothing follows it.
        if (documentID.empty() || !rest.substr(documentID.size()).starts_with(kArtboard)) continue;
        auto itemID = leadingReferenceID(rest.substr(documentID.size() + kArtboard.size()));
        if (itemID.empty()) continue;
        // Copied into strings, as the views end with the caller's text.
        return ArtboardReferenceIDs{std::string(documentID), std::string(itemID)};
    }
    return std::nullopt;
}

McpResult<std::string> resolveArtboardReference(McpDocument& document, const nlohmann::json& arguments) {
    auto reference = TRY(requiredString(arguments, "reference"));
    auto ids = findArtboardReference(reference);
    // Text without a reference and ids that are no UUIDs both end as an empty optional, so one
    // message covers them.
    auto documentID = ids ? Uuid::parse(ids->documentID) : std::nullopt;
    auto itemID = ids ? Uuid::parse(ids->itemID) : std::nullopt;
    if (!documentID || !itemID) return mcpFail("Invalid Morvex artboard reference");
    CanvasModel& model = document.model();
    // Tested before the item lookup, so a reference to another document is reported as such and
    // not as a missing artboard.
    if (*documentID != model.documentID())
        return mcpFail("That reference belongs to a different Morvex document");
    auto item = itemOnCurrentPage(model, *itemID);
    if (!item) return mcpFail("That artboard is not present in the open Morvex document");

    // A cloud document's local copy is the application's, not a file the agent should open.
    bool hasOwnFile = model.fileURL() && !model.cloudReference();
    nlohmann::json answer{
        {"documentId", model.documentID().toString()},
        {"documentTitle", model.title()},
        {"documentPath", hasOwnFile ? model.fileURL()->string() : std::string()},
        {"repositoryRoot", model.workspace() ? model.workspace()->repositoryRoot : std::string()},
        {"artboard", artboardSummary(*item)},
        {"inspectionTools",
         {"canvas_get_screenshot", "canvas_get_outline", "canvas_find_nodes", "canvas_get_node",
          "canvas_edit_node", "canvas_edit_nodes", "canvas_history"}},
        {"next", kNextSteps},
    };
    auto text = writeJson(answer, {.pretty = true, .escapeSlashes = true});
    if (!text) return std::unexpected(McpError(text.error()));
    return *text;
}

void registerFrameInspectionTools(McpToolRegistry& tools, FrameAgentRequest frameAgentRequest) {
    // Each of the three handlers keeps its own copy of the request function, which is why it is
    // not moved here.
    tools.add("canvas_get_outline", pageAnsweredFrameTool(frameAgentRequest, "outline"));
    tools.add("canvas_find_nodes", pageAnsweredFrameTool(frameAgentRequest, "find"));
    tools.add("canvas_get_node", pageAnsweredFrameTool(frameAgentRequest, "html"));
    tools.add("canvas_resolve_reference", synchronousTool(resolveArtboardReference));
}

} // namespace morvex
