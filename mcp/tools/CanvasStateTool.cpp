#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "document/DocumentCoding.h"
#include "document/FrameDiagnostics.h"
#include "mcp/AsciiText.h"
#include "mcp/DurabilityReport.h"
#include "mcp/McpArguments.h"
#include "mcp/SaveFailureReport.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/CanvasTools.h"
#include "mcp/tools/ItemRevision.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace morvex {

namespace {

constexpr std::int64_t kDefaultContentBytes = 30'000;
constexpr std::int64_t kSmallestContentBytes = 1'000;
constexpr std::int64_t kLargestContentBytes = 100'000;

// The ids an "itemIds" list of texts asks for; none (no filter) when the
// argument is anything else.
std::optional<std::vector<std::string>> requestedIDs(const nlohmann::json& arguments) {
    auto ids = arguments.find("itemIds");
    if (ids == arguments.end() || !ids->is_array() ||
        !std::ranges::all_of(*ids, [](const nlohmann::json& id) { return id.is_string(); }))
        return std::nullopt;
    return ids->get<std::vector<std::string>>();
}

void addFrame(nlohmann::json& entry, const CanvasNode& item) {
    auto& members = entry.get_ref<nlohmann::json::object_t&>();
    members.insert_or_assign("x", item.x);
    members.insert_or_assign("y", item.y);
    members.insert_or_assign("width", item.width);
    members.insert_or_assign("height", item.height);
}

// Members are placed straight into the object: an initializer list would build
// and copy a temporary pair for each, and every call makes one entry per item.
nlohmann::json summaryEntry(const CanvasNode& item) {
    nlohmann::json entry = nlohmann::json::object();
    auto& members = entry.get_ref<nlohmann::json::object_t&>();
    members.emplace("id", item.id.toString());
    members.emplace("title", item.title);
    members.emplace("type", toString(contentKind(item.content)));
    members.emplace("hasVisualOverrides", hasVisualOverrides(item));
    addFrame(entry, item);
    return entry;
}

nlohmann::json omittedEntry(const CanvasNode& item, const HTMLArtboardContent& html) {
    nlohmann::json entry{{"id", item.id.toString()},
                         {"title", item.title},
                         {"type", "html"},
                         {"contentOmitted", true},
                         {"diagnostics", FrameDiagnostics(html.html).payload()},
                         {"message", "Use canvas_get_outline and canvas_get_node for bounded reads."}};
    addFrame(entry, item);
    return entry;
}

// Whole items while the budget lasts. Only HTML markup is held back: a
// story, web page or design page is small and always sent, and charged.
McpResult<nlohmann::json> contentEntries(const std::vector<CanvasNode>& items, std::int64_t budget) {
    auto entries = nlohmann::json::array();
    for (const auto& item : items) {
        const auto* html = htmlContent(item);
        if (html && budget < static_cast<std::int64_t>(html->html.size())) {
            entries.push_back(omittedEntry(item, *html));
            continue;
        }
        auto encoded = TRY(encodedItem(item));
        entries.push_back(toJson(item));
        budget = std::max<std::int64_t>(0, budget - static_cast<std::int64_t>(encoded.size()));
    }
    return entries;
}

// The plain summary, the answer agents poll for, kept until the model
// changes: its revision covers everything the summary shows.
struct SummaryCache {
    std::uint64_t revision = 0;
    std::string text;
};

bool asksForPlainSummary(const nlohmann::json& arguments) {
    return !requestedIDs(arguments) && !booleanArgument(arguments, "includeContent").value_or(false) &&
           !booleanArgument(arguments, "includeDocument").value_or(false);
}

McpResult<std::string> canvasState(McpDocument& document, const nlohmann::json& arguments,
                                   const McpToolRegistry& tools) {
    const CanvasModel& model = document.model();
    auto items = model.items();
    if (auto ids = requestedIDs(arguments)) {
        std::erase_if(items, [&](const CanvasNode& item) {
            auto id = item.id.toString();
            return std::ranges::none_of(
                *ids, [&](const std::string& wanted) { return equalsIgnoringCase(wanted, id); });
        });
    }

    nlohmann::json answer;
    answer["documentId"] = model.documentID().toString();
    // Whatever the agent asked for, it must not take the document for saved.
    if (auto failure = saveFailureReport(document.model())) answer["saveError"] = std::move(*failure);
    addDurability(answer, model);
    if (booleanArgument(arguments, "includeContent").value_or(false)) {
        auto budget = std::clamp(integerArgument(arguments, "maxContentBytes").value_or(kDefaultContentBytes),
                                 kSmallestContentBytes, kLargestContentBytes);
        answer["items"] = TRY(contentEntries(items, budget));
    } else {
        auto entries = nlohmann::json::array();
        for (const auto& item : items)
            entries.push_back(summaryEntry(item));
        answer["items"] = std::move(entries);
    }

    if (booleanArgument(arguments, "includeDocument").value_or(false)) {
        answer["title"] = model.title();
        answer["path"] = model.fileURL() ? model.fileURL()->string() : std::string();
        answer["selection"] = selectionPayload(document);
        nlohmann::json inspection = nlohmann::json::array();
        for (const char* name :
             {"canvas_get_screenshot", "canvas_get_outline", "canvas_find_nodes", "canvas_get_node",
              "canvas_edit_node", "canvas_edit_nodes", "canvas_history"})
            if (tools.find(name)) inspection.push_back(name);
        answer["inspectionTools"] = std::move(inspection);
    }
    return jsonAnswer(answer);
}

} // namespace

void registerCanvasStateTool(McpToolRegistry& tools) {
    auto cache = std::make_shared<SummaryCache>();
    tools.add("canvas_get_state", [&tools, cache](McpToolCall call, McpToolCompletion done) {
        // A failed save or journal write moves no revision: its answer is never kept.
        auto& model = call.document->model();
        if (!asksForPlainSummary(call.arguments) || model.saveFailure() || model.journalFailure())
            return done(canvasState(*call.document, call.arguments, tools));
        auto revision = call.document->model().revision();
        if (cache->revision != revision) {
            auto text = canvasState(*call.document, call.arguments, tools);
            if (!text) return done(std::move(text));
            *cache = {revision, std::move(*text)};
        }
        done(cache->text);
    });
}

} // namespace morvex
