/*
 * Sorts tools into groups and tells agents what each group is for. One table holds the names,
 * summaries and guidance, while membership is worked out from a tool's name by a chain of tests,
 * so no tool record stores its group. The summaries combine both by running that chain over the
 * catalogue's names. The table is constant and the list of names is built once, so calls share no
 * changing state.
 */
#include "mcp/ToolGroups.h"

#include "mcp/ToolCatalog.h"

#include <algorithm>

namespace morvex {

namespace {

// The views point to string literals, which last as long as the program, so they can be handed out
// without copying.
struct ToolGroup {
    std::string_view name;
    std::string_view summary;
    std::string_view guidance;
};

// The order of the rows is the order in which groups are listed to agents. A name here must match
// what toolGroup() returns letter for letter; a group that it never returns would show a count of
// 0.
constexpr ToolGroup kGroups[] = {
    {"core", "Documents, layout and history",
     "Preserve contents; clear/save only when requested. Layout and fit change the viewport or arrangement. "
     "Frame titles occupy 26 points above content; leave 40 points between rows."},
    {"inspection", "Selection, screenshots and DOM reads",
     "Screenshots inspect appearance; outline/find locate unknown DOM nodes, and get_node reads bounded "
     "source. Screenshots are fresh previews, not the user's live interaction state. Read-only inspection "
     "preserves selection."},
    {"html", "HTML, layers, images and webpages",
     "Create with canvas_add_html; screenshot:true bundles review in the same response. For edits use known "
     "selectors directly and batch with canvas_edit_nodes; screenshot:true also works on "
     "edit_node/edit_nodes."},
    {"react", "React design pages and live stories",
     "Visual overrides (designEdits) persist across source updates and can override source styles; preserve "
     "them unless explicitly asked to reset them. Reuse the connected Storybook and real product components; "
     "never silently substitute HTML mocks. Design pages use complete TSX exporting function Page with an "
     "explicit React import. Use project imports and private forks, not original-component edits unless "
     "asked. Never edit project Storybook config; Morvex uses an overlay."},
    {"comments", "Review feedback and threads",
     "Read comments, implement requested feedback, then resolve completed threads."},
    {"workspace", "Repository and preview-server management",
     "Connect only for requested project setup or work requiring React components. Reuse an existing "
     "connection. Discover the current checkout's existing Storybook with rootPath alone; inspect "
     "configs/story globs when multiple hosts are found, and ask only if relevant hosts remain ambiguous. "
     "Outside a checkout ask for the repository. Do not install Storybook or change branches. Explicit setup "
     "may start its preview server and load stories into the Components sidebar; honor "
     "work-without-repository requests. Stop only Morvex-managed servers."},
    {"storybook", "Discover stories and refresh previews",
     "Use real connected stories for existing product UI. Missing stories do not prove a product feature is "
     "absent; inspect source too. Use canvas_add_story, not canvas_add_webpage. Play enables interaction, "
     "not loading."},
};

// These names have no common prefix, so they are listed in full. A core tool left out would fall
// through to "html", as canvas_save would, or be caught by a later test.
constexpr std::string_view kCoreTools[] = {
    "documents_list", "canvas_create", "canvas_open",    "canvas_save",         "canvas_clear",
    "canvas_history", "canvas_layout", "canvas_fit_all", "canvas_update_frame", "canvas_delete_item"};
// Only inspection tools without the canvas_get_ prefix need an entry.
constexpr std::string_view kInspectionTools[] = {"canvas_find_nodes", "canvas_resolve_reference",
                                                 "canvas_performance"};

// Compares whole names, so "canvas_open" does not match "canvas_open_file".
bool isOneOf(std::string_view name, const auto& names) {
    return std::ranges::find(names, name) != std::end(names);
}

} // namespace

const std::vector<std::string_view>& toolGroupNames() {
    // Built on the first call and kept, so the returned reference stays valid and callers may take
    // begin and end from separate calls, as discoverTools() does.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> list;
        for (const auto& group : kGroups)
            list.push_back(group.name);
        return list;
    }();
    return names;
}

// The order of the tests decides: "workspace_prepare_design_pages" is a
// workspace tool before it is a design-page tool, and the storybook tools are
// storybook tools before they are story tools.
std::string_view toolGroup(std::string_view toolName) {
    if (toolName.starts_with("agent_")) return "core";
    // Has to come before the "story" test: "canvas_history" contains "story" and would otherwise
    // be a react tool.
    if (isOneOf(toolName, kCoreTools)) return "core";
    if (toolName.starts_with("comments_")) return "comments";
    if (toolName.starts_with("workspace_")) return "workspace";
    if (toolName.starts_with("storybook_")) return "storybook";
    // Finds the text anywhere in the name, so both canvas_add_design_page and
    // canvas_update_design_page match.
    if (toolName.find("design_page") != std::string_view::npos) return "react";
    if (toolName.find("story") != std::string_view::npos) return "react";
    if (toolName == "canvas_set_globals") return "react";
    // Comes after the react tests, so a canvas_get_ name that contains "story" would be react and
    // not inspection.
    if (toolName.starts_with("canvas_get_")) return "inspection";
    if (isOneOf(toolName, kInspectionTools)) return "inspection";
    // The fallback makes the function total: an unknown or empty name is "html" too. Callers that
    // need to know whether a tool exists must ask the catalogue.
    return "html";
}

nlohmann::json toolGroupSummaries() {
    nlohmann::json summaries = nlohmann::json::array();
    for (const auto& group : kGroups) {
        // Counts by the same chain that discoverTools() filters with, so a count agrees with the
        // number of tools listed for that group.
        auto count = std::ranges::count_if(
            toolNames(), [&](std::string_view name) { return toolGroup(name) == group.name; });
        summaries.push_back({{"name", group.name}, {"summary", group.summary}, {"count", count}});
    }
    return summaries;
}

std::optional<std::string_view> toolGroupGuidance(std::string_view group) {
    for (const auto& entry : kGroups)
        if (entry.name == group) return entry.guidance;
    return std::nullopt;
}

} // namespace morvex
