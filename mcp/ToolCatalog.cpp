/*
 * Builds the tool catalogue once and serves it as records, as written JSON and as names.
 * buildCatalog collects the definitions of the seven groups by name, then walks kCatalogOrder and
 * turns each into a record with makeRecord. The results live in function-local statics: the first
 * call does the work, and later calls return references to the same data. writtenToolCatalog draws
 * on toolCatalog, so both show the same tools in the same order.
 */
#include "mcp/ToolCatalog.h"

#include "mcp/ToolGroupDefinitions.h"
#include "platform/JsonWriter.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace morvex {

namespace {

// Tools an agent can call without changing anything.
constexpr std::string_view kReadOnlyTools[] = {"agent_bootstrap", "agent_discover_tools", "documents_list"};

// Decides both the order and the membership of the catalogue: a definition is advertised only if
// its name stands here. toolNames and isCatalogTool read this list directly, without building any
// record.
constexpr std::string_view kCatalogOrder[] = {
    "canvas_publish_web",
    "agent_bootstrap",
    "agent_discover_tools",
    "documents_list",
    "canvas_create",
    "canvas_get_outline",
    "canvas_find_nodes",
    "canvas_get_screenshot",
    "canvas_get_preview_diagnostics",
    "canvas_get_node",
    "canvas_history",
    "canvas_delete_item",
    "canvas_edit_nodes",
    "canvas_edit_node",
    "canvas_import_image",
    "canvas_export_html",
    "canvas_add_node",
    "canvas_reparent_node",
    "canvas_update_frame",
    "canvas_clear",
    "canvas_open",
    "canvas_save",
    "canvas_add_story",
    "canvas_update_story",
    "canvas_set_globals",
    "canvas_add_webpage",
    "canvas_add_html",
    "canvas_add_design_page",
    "canvas_update_html",
    "canvas_update_design_page",
    "canvas_layout",
    "canvas_performance",
    "canvas_fit_all",
    "canvas_get_selection",
    "canvas_get_state",
    "canvas_resolve_reference",
    "comments_list",
    "comments_reply",
    "comments_resolve",
    "comments_update",
    "comments_delete",
    "workspace_connect",
    "workspace_disconnect",
    "workspace_status",
    "workspace_outdated",
    "workspace_diff",
    "workspace_start_storybook",
    "workspace_stop_storybook",
    "workspace_prepare_design_pages",
    "storybook_list_stories",
    "storybook_refresh",
    "storybook_open_source",
};

// One shared schema, copied into the record of each tool.
const nlohmann::ordered_json& documentIdProperty() {
    static const nlohmann::ordered_json property = [] {
        nlohmann::ordered_json schema;
        schema["type"] = "string";
        schema["description"] = "Target document ID; omitted uses the pinned session document.";
        return schema;
    }();
    return property;
}

// Ordered JSON keeps the keys in the order they are set here. For canvas_open the properties
// become path and documentId, and required becomes ["path"]; a tool without required arguments
// gets an empty array.
nlohmann::ordered_json makeRecord(const ToolDefinition& definition) {
    nlohmann::ordered_json properties = nlohmann::ordered_json::object();
    nlohmann::ordered_json required = nlohmann::ordered_json::array();
    for (const auto& property : definition.properties) {
        properties[std::string(property.name)] = property.schema;
        if (property.required) required.push_back(property.name);
    }
    // Added here for every tool and never put in required, so the group definitions need not list
    // it.
    properties["documentId"] = documentIdProperty();

    nlohmann::ordered_json inputSchema;
    inputSchema["type"] = "object";
    inputSchema["properties"] = std::move(properties);
    inputSchema["required"] = std::move(required);

    nlohmann::ordered_json record;
    record["name"] = definition.name;
    record["description"] = definition.description;
    record["inputSchema"] = std::move(inputSchema);
    // Matched by name: a tool renamed only in its group and in kCatalogOrder would lose its
    // annotation without any error.
    if (std::ranges::find(kReadOnlyTools, definition.name) != std::end(kReadOnlyTools))
        record["annotations"] = {{"readOnlyHint", true}};
    return record;
}

std::vector<nlohmann::ordered_json> buildCatalog() {
    // Sorted by name for lookup only; this order does not reach the catalogue.
    std::map<std::string_view, ToolDefinition> definitions;
    for (auto group :
         {coreToolDefinitions, inspectionToolDefinitions, htmlToolDefinitions, reactToolDefinitions,
          commentsToolDefinitions, workspaceToolDefinitions, storybookToolDefinitions}) {
        // emplace keeps the entry already there, so of two definitions with the same name the one
        // from the earlier group counts.
        for (auto& definition : group())
            definitions.emplace(definition.name, std::move(definition));
    }
    std::vector<nlohmann::ordered_json> catalog;
    for (auto name : kCatalogOrder) {
        auto found = definitions.find(name);
        // The order and the group files are written together; a name in one
        // and not the other is a build fault, not a run-time state.
        if (found == definitions.end()) std::abort();
        catalog.push_back(makeRecord(found->second));
    }
    return catalog;
}

} // namespace

const std::vector<nlohmann::ordered_json>& toolCatalog() {
    static const std::vector<nlohmann::ordered_json> catalog = buildCatalog();
    return catalog;
}

// The first call also builds the catalogue if nothing has asked for it yet.
const std::string& writtenToolCatalog() {
    static const std::string text = [] {
        nlohmann::ordered_json tools(toolCatalog());
        auto written = writeJson(tools);
        // Every text of the catalogue is fixed UTF-8; one that cannot be
        // written is a build fault, like a name missing from the order.
        if (!written) std::abort();
        return std::move(*written);
    }();
    return text;
}

// The views point at string literals and stay valid for the whole run.
const std::vector<std::string_view>& toolNames() {
    static const std::vector<std::string_view> names(std::begin(kCatalogOrder), std::end(kCatalogOrder));
    return names;
}

// An exact, case-sensitive comparison.
bool isCatalogTool(std::string_view name) {
    return std::ranges::find(kCatalogOrder, name) != std::end(kCatalogOrder);
}

} // namespace morvex
