/*
 * Gives an agent its first view of a document in one answer: sync state, workspace, selection, a
 * page of items, the tool groups and the tools to begin with. The handler reads the document and
 * changes nothing. Small helpers build the nested entries, and bootstrap() puts them together
 * after working out the page. Long lists and titles are cut, so the answer stays compact on a
 * large canvas.
 */
#include "document/CanvasModel.h"
#include "mcp/McpArguments.h"
#include "mcp/TextPrefix.h"
#include "mcp/ToolGroups.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/CanvasTools.h"
#include "store/AppStore.h"
#include "storybook/WorkspaceService.h"

#include <algorithm>

namespace morvex {

namespace {

constexpr std::int64_t kDefaultPageSize = 8;
constexpr std::int64_t kLargestPageSize = 20;
// Limits only the IDs that are listed; the selection count is still reported in full.
constexpr std::size_t kListedSelection = 20;
constexpr std::size_t kShownTitleLength = 120;

// Without a connection the entry holds just connected=false, so a reader must check that before
// looking for the other keys. A connection without a service reports managedServerRunning as
// false.
nlohmann::json workspaceEntry(McpDocument& document) {
    const auto& connection = document.model().workspace();
    if (!connection) return {{"connected", false}};
    const auto& service = document.store().workspaceService();
    return {{"connected", true},
            {"repositoryRoot", connection->repositoryRoot},
            {"storybookURL", connection->storybookURL},
            {"managedServerRunning", service && service->isManagedStorybookRunning()}};
}

nlohmann::json selectionEntry(McpDocument& document) {
    auto selected = document.canvasView().selectedNodeIDs();
    std::vector<std::string> ids;
    for (const auto& id : selected)
        ids.push_back(id.toString());
    // Sorting before the cut makes the listed IDs depend on the selection alone, not on the order
    // the view gives them in. With 25 selected, the first 20 in text order are listed and the
    // count says 25.
    std::ranges::sort(ids);
    if (ids.size() > kListedSelection) ids.resize(kListedSelection);
    return {{"selectedItemIds", ids}, {"selectedItemCount", selected.size()}};
}

nlohmann::json itemEntry(const CanvasNode& item) {
    return {{"id", item.id.toString()},
            {"title", characterPrefix(item.title, kShownTitleLength)},
            {"type", item.typeName()},
            {"hasVisualOverrides", hasVisualOverrides(item)},
            {"x", item.x},
            {"y", item.y},
            {"width", item.width},
            {"height", item.height}};
}

McpResult<std::string> bootstrap(McpDocument& document, const nlohmann::json& arguments,
                                 const McpToolRegistry& tools) {
    CanvasModel& model = document.model();
    // A negative offset becomes 0, and a missing one starts at the first item. The limit below is
    // held between 1 and 20, so a page can't be asked for with no room in it.
    auto offset = std::max<std::int64_t>(integerArgument(arguments, "offset").value_or(0), 0);
    auto limit = std::clamp<std::int64_t>(integerArgument(arguments, "limit").value_or(kDefaultPageSize), 1,
                                          kLargestPageSize);

    auto items = model.items();
    // An offset past the end is pulled back to the item count, which gives an empty page and keeps
    // the index in range.
    auto first = static_cast<std::size_t>(std::min<std::int64_t>(offset, std::ssize(items)));
    auto last = std::min(first + static_cast<std::size_t>(limit), items.size());
    auto page = nlohmann::json::array();
    for (auto k = first; k < last; ++k)
        page.push_back(itemEntry(items[k]));
    // Must be taken before the page is moved into the answer, as it needs the page's size. With 20
    // items, offset 16 and limit 8, the page holds 4 and next is 20, so nextOffset is null; from
    // offset 0 it would be 8.
    auto next = static_cast<std::size_t>(offset) + page.size();

    // Only a file in question on disk holds edits back; a reload from disk does not.
    auto state = model.fileSync().state();
    bool ready = state == DocumentFileSync::State::current || state == DocumentFileSync::State::updated;

    nlohmann::json answer;
    answer["documentId"] = model.documentID().toString();
    answer["name"] = characterPrefix(model.title(), kShownTitleLength);
    // A document without a file has a null path, so the key is there either way.
    answer["path"] = model.fileURL() ? nlohmann::json(model.fileURL()->string()) : nlohmann::json(nullptr);
    answer["ready"] = ready;
    answer["syncState"] = DocumentFileSync::title(state);
    answer["workspace"] = workspaceEntry(document);
    answer["selection"] = selectionEntry(document);
    answer["items"] = std::move(page);
    answer["itemCount"] = items.size();
    // Reports the offset asked for, not the one pulled back to the item count: 50 stays 50 in a
    // canvas of 20 items.
    answer["offset"] = offset;
    answer["nextOffset"] = next < items.size() ? nlohmann::json(next) : nlohmann::json(nullptr);
    answer["toolGroups"] = toolGroupSummaries();
    // Only tools that work in this build: an agent pointed at a missing one wastes its first turns.
    nlohmann::json common = nlohmann::json::object();
    // Maps a role to a tool name, so an agent can look up "screenshot" without knowing the exact
    // name. Roles whose tool is not registered are left out of the object.
    for (const auto& [role, name] : {std::pair{"createHTML", "canvas_add_html"},
                                     {"editHTML", "canvas_edit_nodes"},
                                     {"screenshot", "canvas_get_screenshot"},
                                     {"addStory", "canvas_add_story"},
                                     {"listStories", "storybook_list_stories"},
                                     {"state", "canvas_get_state"}})
        if (tools.find(name)) common[role] = name;
    answer["commonTools"] = std::move(common);
    std::string advice = "Ready. Use commonTools with existing schemas or discover their exact names.";
    if (tools.find("canvas_add_html"))
        advice += " HTML: omit x/y for automatic placement; screenshot:true bundles review.";
    // The answer is given even when the document is not ready; only this advice and the ready flag
    // tell the agent to hold its edits.
    answer["next"] = ready ? advice : "Resolve the file sync issue before editing.";
    return jsonAnswer(answer);
}

} // namespace

// The registry is searched on each call and not here, so tools added after this one still appear
// in commonTools.
void registerAgentBootstrapTool(McpToolRegistry& tools) {
    // The registry lives as long as the endpoint that calls this handler.
    tools.add("agent_bootstrap", [&tools](McpToolCall call, McpToolCompletion done) {
        // The answer is built and handed to done before the handler returns. The call must carry a
        // document, because it is dereferenced here.
        done(bootstrap(*call.document, call.arguments, tools));
    });
}

} // namespace morvex
