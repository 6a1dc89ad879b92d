/*
 * Answers a listing request with JSON text describing the open documents. The documents are first
 * filtered by the requested id, then each remaining one is turned into an entry from its model and
 * its window state. Save failures and lost durability add keys to an entry only when they apply,
 * so a reader must treat those keys as optional.
 */
#include "mcp/DocumentsListing.h"

#include "document/CanvasModel.h"
#include "mcp/AsciiText.h"
#include "mcp/DurabilityReport.h"
#include "mcp/McpArguments.h"
#include "mcp/McpToolResult.h"
#include "mcp/SaveFailureReport.h"

#include <algorithm>
#include <cctype>

namespace morvex {

namespace {

nlohmann::json itemEntries(const CanvasModel& model) {
    // Starting from an array makes an empty result come out as [] rather than null.
    auto entries = nlohmann::json::array();
    for (const auto& item : model.selectedItems()) {
        entries.push_back({{"id", item.id.toString()},
                           {"title", item.title},
                           {"type", item.typeName()},
                           {"x", item.x},
                           {"y", item.y},
                           {"width", item.width},
                           {"height", item.height}});
    }
    return entries;
}

nlohmann::json entry(McpDocument& document, bool includeState, const std::optional<Uuid>& sessionDocumentID) {
    CanvasModel& model = document.model();
    nlohmann::json result;
    result["documentId"] = model.documentID().toString();
    result["name"] = model.documentDisplayName();
    // Both branches are wrapped as JSON so that they share one type. A document without a file
    // keeps the "path" key, with null as its value.
    result["path"] = model.fileURL() ? nlohmann::json(model.fileURL()->string()) : nlohmann::json(nullptr);
    result["workspace"] =
        model.workspace() ? nlohmann::json(model.workspace()->repositoryRoot) : nlohmann::json(nullptr);
    // Without a session document this is false for every entry; the test also guards the
    // dereference after it.
    result["isSessionDefault"] = sessionDocumentID && *sessionDocumentID == model.documentID();
    result["itemCount"] = model.selectedItemCount();
    result["isPresented"] = document.isPresented();
    result["isApplicationActive"] = document.isApplicationActive();
    if (auto failure = saveFailureReport(model)) result["saveError"] = std::move(*failure);
    addDurability(result, model);
    if (includeState) result["items"] = itemEntries(model);
    return result;
}

} // namespace

McpResult<std::string> listDocuments(const std::vector<std::shared_ptr<McpDocument>>& documents,
                                     const nlohmann::json& arguments,
                                     const std::optional<Uuid>& sessionDocumentID) {
    auto requestedID = stringArgument(arguments, "documentId");
    std::vector<std::shared_ptr<McpDocument>> listed;
    for (const auto& document : documents) {
        if (!requestedID || equalsIgnoringCase(*requestedID, document->model().documentID().toString()))
            listed.push_back(document);
    }
    // Tests for the argument itself, not for a match. With nothing open, a call without documentId
    // gets an empty array, while one that carries it gets the error.
    if (listed.empty() && arguments.contains("documentId"))
        return mcpFail("Requested document is not open.", "DOCUMENT_NOT_OPEN");

    bool includeState = booleanArgument(arguments, "includeState").value_or(false);
    auto entries = nlohmann::json::array();
    for (const auto& document : listed)
        entries.push_back(entry(*document, includeState, sessionDocumentID));
    // Turning the entries into text can fail, and that failure is passed on as an McpError.
    auto text = jsonText(entries);
    if (!text) return std::unexpected(McpError(text.error()));
    return *text;
}

} // namespace morvex
