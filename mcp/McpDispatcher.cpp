/*
 * Routes one tool call to its handler through a fixed series of gates, each of which ends the call
 * by answering through `done`. The document's identity is checked first, then the document listing
 * is answered, then a file still opening and a paused file hold calls back. What passes goes to
 * the handler that handlerFor() picks, with `done` wrapped so that a successful answer can also
 * carry a durability warning. A name without a handler ends in one of two errors, depending on the
 * tool catalog.
 */
#include "mcp/McpDispatcher.h"

#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "mcp/AsciiText.h"
#include "mcp/DurabilityReport.h"
#include "mcp/McpArguments.h"
#include "mcp/McpToolResult.h"
#include "mcp/TextPrefix.h"
#include "mcp/ToolCatalog.h"

#include <algorithm>
#include <cctype>

namespace morvex {

namespace {

// Tools that only read, or that resolve the paused state itself (opening a
// file, saving a copy).
constexpr std::string_view kAllowedWhilePaused[] = {
    "documents_list",
    "canvas_get_state",
    "canvas_get_selection",
    "canvas_get_outline",
    "canvas_find_nodes",
    "canvas_get_node",
    "canvas_get_screenshot",
    "canvas_get_preview_diagnostics",
    "canvas_resolve_reference",
    "canvas_fit_all",
    "canvas_open",
    "canvas_save",
    "comments_list",
    "workspace_status",
    "workspace_outdated",
    "workspace_diff",
    "storybook_list_stories",
};

constexpr std::size_t kListedNameLength = 120;

McpError notAvailable(std::string_view name) {
    return McpError("The tool " + std::string(name) + " is not available yet in this version of Morvex.",
                    "TOOL_NOT_AVAILABLE");
}

// The listing is an array with a single entry, the document this call was routed to; other open
// tabs do not appear in it.
McpResult<std::string> ownDocumentListing(CanvasModel& model) {
    nlohmann::json entry;
    entry["documentId"] = model.documentID().toString();
    entry["name"] = characterPrefix(model.title(), kListedNameLength);
    entry["itemCount"] = model.selectedItemCount();
    addDurability(entry, model);
    auto text = jsonText(nlohmann::json::array({entry}));
    if (!text) return std::unexpected(McpError(text.error()));
    return *text;
}

// A missing, malformed or unknown itemId gives false, so the call goes on to the handler
// registered under its own name.
bool namesDesignPage(CanvasModel& model, const nlohmann::json& arguments) {
    auto text = stringArgument(arguments, "itemId");
    auto id = text ? Uuid::parse(*text) : std::nullopt;
    if (!id) return false;
    // Held in a local because `item` points into it until the return.
    auto items = model.items();
    auto item = std::ranges::find_if(items, [&](const CanvasNode& node) { return node.id == *id; });
    return item != items.end() && designPageContent(*item) != nullptr;
}

std::string pausedMessage(DocumentFileSync::State state) {
    if (state == DocumentFileSync::State::newerFormat)
        return "Canvas is read-only: this file was made by a newer version of Morvex, and writing it here "
               "would lose what this version cannot read. Save a copy (canvas_save with a new path) to edit "
               "it.";
    return "Canvas paused: " + std::string(DocumentFileSync::title(state)) +
           ". Resolve the on-disk file, then reload in Morvex. Save a copy to preserve local edits.";
}

// An agent whose edit lives only in this window is told so with the answer.
McpToolCompletion reportingDurability(std::shared_ptr<McpDocument> document, McpToolCompletion done) {
    // The loss is looked up when the tool finishes, not when it starts, so what the tool itself
    // changed counts. Errors, answers that are not a JSON object and answers already holding
    // "durable" pass through unchanged, as does one that cannot be written out again. The parse is
    // told not to throw, so plain text merely fails the object test. Capturing the shared pointer
    // keeps the document alive until a late answer arrives.
    return [document = std::move(document), done = std::move(done)](McpResult<std::string> answer) {
        if (!answer || !document->model().durabilityLoss()) return done(std::move(answer));
        auto parsed = nlohmann::json::parse(*answer, nullptr, false);
        if (!parsed.is_object() || parsed.contains("durable")) return done(std::move(answer));
        addDurability(parsed, document->model());
        auto text = jsonText(parsed);
        done(text ? McpResult<std::string>(std::move(*text)) : std::move(answer));
    };
}

} // namespace

void McpDispatcher::call(McpToolCall call, McpToolCompletion done) const {
    CanvasModel& model = call.document->model();
    auto documentID = stringArgument(call.arguments, "documentId");
    // Letter case is ignored, so an id sent in the other case still matches. A call without a
    // documentId is taken to mean this document.
    if (documentID && !equalsIgnoringCase(*documentID, model.documentID().toString()))
        return done(mcpFail("Requested document is not open in this session.", "DOCUMENT_NOT_OPEN"));

    // Answered ahead of the opening and paused checks, so an agent can list the document in either
    // state.
    if (call.name == "documents_list") return done(ownDocumentListing(model));

    // What is read into the tab replaces all a tool would see or change; a
    // new canvas_open takes the place of the one under way.
    if (const auto* opening = model.opening(); opening && call.name != "canvas_open")
        return done(mcpFail("Canvas opening: " + opening->url().filename().string() +
                                " is still being read. Try again once it has opened.",
                            "DOCUMENT_OPENING"));

    // agent_bootstrap skips only the paused check; while a file is opening it is turned away like
    // other tools.
    if (call.name != "agent_bootstrap") {
        auto& sync = model.fileSync();
        if (sync.isPaused() &&
            std::ranges::find(kAllowedWhilePaused, call.name) == std::end(kAllowedWhilePaused))
            return done(mcpFail(pausedMessage(sync.state())));
    }

    if (const auto* handler = handlerFor(call)) {
        // A copy, so a handler replaced while this call runs stays alive.
        auto run = *handler;
        // Taken before `call` is moved: the order in which function arguments are evaluated is not
        // fixed, so reading call.document inside the next line could find it already emptied.
        auto document = call.document;
        return run(std::move(call), reportingDurability(std::move(document), std::move(done)));
    }
    // A catalog tool without a handler is reported as TOOL_NOT_AVAILABLE. agent_discover_tools is
    // left out of this, and without a handler falls through to UNKNOWN_TOOL like a name the
    // catalog lacks.
    if (isCatalogTool(call.name) && call.name != "agent_discover_tools")
        return done(std::unexpected(notAvailable(call.name)));
    done(mcpFail("Unknown tool: " + quotedExcerpt(call.name), "UNKNOWN_TOOL"));
}

// canvas_update_html has two destinations: the design page editor when its itemId names a design
// page, else the handler registered under its name. The item lookup runs for that tool alone,
// since the name is tested first.
const McpToolHandler* McpDispatcher::handlerFor(const McpToolCall& call) const {
    bool designPageRoad =
        call.name == "canvas_add_design_page" || call.name == "canvas_update_design_page" ||
        (call.name == "canvas_update_html" && namesDesignPage(call.document->model(), call.arguments));
    // There is no fallback to find() here: if no editor is set, call() treats the tool as having
    // no handler.
    if (designPageRoad) return m_tools.designPageEditor();
    return m_tools.find(call.name);
}

} // namespace morvex
