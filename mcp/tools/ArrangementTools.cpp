/*
 * Runs the tools that move, resize, rename, lay out and delete canvas items. The handlers finish
 * in one turn through synchronousTool(). Those that name one item look it up with requiredItem()
 * first, so an unknown id ends the call before anything is touched. Frame updates and deletions go
 * through the store, while layout goes straight to the model and fitting to the document.
 */
#include "document/CanvasModel.h"
#include "mcp/McpArguments.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/CanvasTools.h"
#include "store/AppStore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvex {

namespace {

constexpr double kDefaultLayoutGap = 48;

// A geometry key that is absent stays as it is; one that is present must be
// usable, or nothing changes.
McpResult<std::optional<double>> frameValue(const nlohmann::json& arguments, const char* key, bool isSide) {
    if (!arguments.contains(key)) return std::nullopt;
    auto value = numberArgument(arguments, key);
    // An empty `value` counts as unusable, so a key that is present but gives no number is
    // refused, not ignored. Only sides are bounded: an x of -5000 passes, a width of 0 does not.
    bool usable = value && std::isfinite(*value) &&
                  (!isSide || (*value >= kSmallestItemSide && *value <= kLargestItemSide));
    if (!usable)
        return mcpFail(std::string(key) +
                       " must be finite; width and height must be between 1 and 32768 canvas points.");
    return value;
}

McpResult<std::string> updateFrame(McpDocument& document, const nlohmann::json& arguments) {
    CanvasModel& model = document.model();
    const Uuid id = TRY(requiredItem(model, arguments)).id;
    CanvasModel::FrameUpdate frame;
    // All four values are checked before editCanvas() starts, so a good x sent with a width of 0
    // moves nothing.
    frame.x = TRY(frameValue(arguments, "x", false));
    frame.y = TRY(frameValue(arguments, "y", false));
    frame.width = TRY(frameValue(arguments, "width", true));
    frame.height = TRY(frameValue(arguments, "height", true));
    auto title = stringArgument(arguments, "title");

    AppStore& store = document.store();
    store.editCanvas("Update frame", [&] {
        // A call that names no geometry leaves the frame, the pending story
        // size and the dirty flag alone, as a rename alone should.
        if (frame.x || frame.y || frame.width || frame.height) model.updateFrame(id, frame);
        if (title) model.updateTitle(id, *title);
    });

    // Read again after the edit, so the answer shows what the model now holds: a call that sent
    // only x still reports the title and all four values.
    auto item = itemOnCurrentPage(model, id);
    if (!item) return mcpFail("Unknown itemId");
    return jsonAnswer({{"itemId", id.toString()},
                       {"title", item->title},
                       {"x", item->x},
                       {"y", item->y},
                       {"width", item->width},
                       {"height", item->height},
                       {"canUndo", store.canUndo()}});
}

McpResult<std::string> layOut(McpDocument& document, const nlohmann::json& arguments) {
    auto direction = stringArgument(arguments, "direction").value_or("horizontal");
    double gap = numberArgument(arguments, "gap").value_or(kDefaultLayoutGap);
    std::optional<int> columns;
    // Clamped while still 64 bits wide, since narrowing first could turn a huge number into a
    // small or negative one. 0 and -3 become 1; an absent argument leaves `columns` empty for
    // layout().
    if (auto given = integerArgument(arguments, "columns"))
        columns = static_cast<int>(std::clamp<std::int64_t>(*given, 1, std::numeric_limits<int>::max()));
    CanvasModel& model = document.model();
    model.layout(direction, gap, columns);
    return "Laid out " + std::to_string(model.selectedItemCount()) + " items.";
}

McpResult<std::string> fitAll(McpDocument& document, const nlohmann::json&) {
    document.fitAll();
    return std::string("Viewport fitted to all items.");
}

McpResult<std::string> deleteItem(McpDocument& document, const nlohmann::json& arguments) {
    CanvasModel& model = document.model();
    auto item = TRY(requiredItem(model, arguments));
    const Uuid id = item.id;

    AppStore& store = document.store();
    // Asked before the deletion, while the store can still name this item as the selected one.
    bool wasSelected = store.selectedItemID() == id;
    // The store's deletion takes a design page's files and harness entry
    // with it, in the same undo step that brings them back.
    store.deleteArtboard(id, true);
    // The view's selection is cleared only if it was this item; deleting another item leaves it
    // alone.
    if (wasSelected) document.canvasView().select(std::nullopt, false);
    return jsonAnswer({{"deletedItemId", id.toString()}, {"canUndo", store.canUndo()}});
}

} // namespace

void registerArrangementTools(McpToolRegistry& tools) {
    tools.add("canvas_update_frame", synchronousTool(updateFrame));
    tools.add("canvas_layout", synchronousTool(layOut));
    tools.add("canvas_fit_all", synchronousTool(fitAll));
    tools.add("canvas_delete_item", synchronousTool(deleteItem));
}

} // namespace morvex
