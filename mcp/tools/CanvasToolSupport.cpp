/*
 * Gives the tools their common parts: wrapping a plain function as a handler, turning JSON into
 * answer text and finding items. Lookups search selectedItems(), which here means the current
 * page's items, and return a copy that does not follow later model changes.
 */
#include "mcp/tools/CanvasToolSupport.h"

#include "design/DesignEditorRecords.h"
#include "document/CanvasModel.h"
#include "mcp/McpArguments.h"
#include "mcp/McpToolResult.h"
#include "platform/JsonWriter.h"

namespace morvex {

McpToolHandler synchronousTool(SynchronousToolBody body) {
    return [body](McpToolCall call, McpToolCompletion done) { done(body(*call.document, call.arguments)); };
}

McpResult<std::string> jsonAnswer(const nlohmann::json& value) {
    auto text = jsonText(value);
    if (!text) return std::unexpected(McpError(text.error()));
    return *text;
}

std::optional<CanvasNode> itemOnCurrentPage(const CanvasModel& model, const Uuid& id) {
    for (const auto& item : model.selectedItems())
        if (item.id == id) return item;
    return std::nullopt;
}

McpResult<CanvasNode> requiredItem(const CanvasModel& model, const nlohmann::json& arguments) {
    auto text = TRY(requiredString(arguments, "itemId"));
    auto id = Uuid::parse(text);
    auto item = id ? itemOnCurrentPage(model, *id) : std::nullopt;
    // Text that is no valid id and an id not on this page give the same error.
    if (!item) return mcpFail("Unknown itemId");
    return std::move(*item);
}

bool hasVisualOverrides(const CanvasNode& item) {
    // An item without design edits is false at once; otherwise the text overload decides.
    return item.designEdits && hasVisualOverrides(std::string_view(*item.designEdits));
}

} // namespace morvex
