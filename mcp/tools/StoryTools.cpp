#include "document/CanvasModel.h"
#include "document/ViewportPreset.h"
#include "document/WebPageAddress.h"
#include "mcp/McpArguments.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/CanvasTools.h"
#include "mcp/tools/PlacedItem.h"
#include "store/AppStore.h"

namespace morvex {

namespace {

constexpr std::string_view kAddWebPageUndoName = "Add Web Page";

// An agent may name a story the served index does not list (yet): it is
// placed all the same, known by its id alone.
StoryRef catalogStory(const AppStore& store, const std::string& storyID) {
    const auto& stories = store.catalog().storiesByID;
    if (auto found = stories.find(storyID); found != stories.end()) return found->second;
    StoryRef story;
    story.id = storyID;
    return story;
}

McpResult<std::string> addStoryArtboard(McpDocument& document, const nlohmann::json& arguments) {
    auto baseURL = TRY(requiredString(arguments, "baseUrl"));
    auto storyID = TRY(requiredString(arguments, "storyId"));
    auto viewport = stringArgument(arguments, "viewport");
    AppStore::StoryArtboardPlacement placement{
        .baseURL = std::move(baseURL),
        .title = stringArgument(arguments, "title").value_or(storyID),
        .frame = placementFrame(arguments),
        .args = stringDictArgument(arguments, "args"),
        .globals = stringDictArgument(arguments, "globals"),
        .viewport = viewport,
    };
    if (auto preset = ViewportPreset::named(viewport)) {
        placement.frame.width = numberArgument(arguments, "width").value_or(preset->width);
        placement.frame.height = numberArgument(arguments, "height").value_or(preset->height);
    }
    // Only a story the agent left entirely unsized takes the size it reports;
    // any size key, even an unreadable one, means the agent chose.
    if (!arguments.contains("width") && !arguments.contains("height") && !viewport) {
        placement.frame.width = AppStore::kNewStorySize.width;
        placement.frame.height = AppStore::kNewStorySize.height;
        placement.sizesToStory = true;
    }

    AppStore& store = document.store();
    auto id = store.addStory(catalogStory(store, storyID), placement);
    if (!id) return mcpFail("x, y, width and height must be finite numbers.");
    return "Added story with item id " + id->toString() + " to documentId " +
           document.model().documentID().toString() + ".";
}

McpResult<std::string> updateStoryArtboard(McpDocument& document, const nlohmann::json& arguments) {
    auto id = Uuid::parse(TRY(requiredString(arguments, "itemId")));
    if (!id) return mcpFail("Invalid itemId");
    AppStore::StoryArtboardUpdate update;
    // A key that is present replaces the whole map, so an agent removes an
    // entry by leaving it out, and anything but an object clears them all.
    if (arguments.contains("args")) update.args = stringDictArgument(arguments, "args");
    if (arguments.contains("globals")) update.globals = stringDictArgument(arguments, "globals");
    update.viewport = stringArgument(arguments, "viewport");
    if (!document.store().updateStory(*id, update)) return mcpFail("No story artboard with that itemId");
    return "Updated story artboard " + id->toString() + ".";
}

McpResult<std::string> setCanvasGlobals(McpDocument& document, const nlohmann::json& arguments) {
    document.store().setCanvasGlobals(stringDictArgument(arguments, "globals"));
    return std::string("Updated canvas globals.");
}

McpResult<std::string> addWebPage(McpDocument& document, const nlohmann::json& arguments) {
    auto url = TRY(requiredString(arguments, "url"));
    // The item keeps the text as sent; the web view gets the address it names.
    if (auto address = webPageAddress(url); !address) return mcpFail(address.error().message);
    auto title = stringArgument(arguments, "title").value_or(url);
    auto item = placedItem(arguments, std::move(title), WebPageContent{std::move(url)});
    auto id = document.store().addArtboard(std::move(item), false, kAddWebPageUndoName);
    if (!id) return mcpFail("x, y, width and height must be finite numbers.");
    return "Added webpage with item id " + id->toString() + ".";
}

} // namespace

void registerStoryTools(McpToolRegistry& tools) {
    tools.add("canvas_add_story", synchronousTool(addStoryArtboard));
    tools.add("canvas_update_story", synchronousTool(updateStoryArtboard));
    tools.add("canvas_set_globals", synchronousTool(setCanvasGlobals));
    tools.add("canvas_add_webpage", synchronousTool(addWebPage));
}

} // namespace morvex
