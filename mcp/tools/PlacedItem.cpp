/*
 * Builds new canvas items from tool arguments, filling in each missing coordinate or size by
 * itself.
 */
#include "mcp/tools/PlacedItem.h"

#include "mcp/McpArguments.h"

namespace morvex {

// Each default stands alone: arguments with only "width" 300 give x 80, y 80, width 300 and height
// 420.
CanvasRect placementFrame(const nlohmann::json& arguments) {
    return CanvasRect{
        .x = numberArgument(arguments, "x").value_or(80),
        .y = numberArgument(arguments, "y").value_or(80),
        .width = numberArgument(arguments, "width").value_or(560),
        .height = numberArgument(arguments, "height").value_or(420),
    };
}

CanvasNode placedItem(const nlohmann::json& arguments, std::string title, CanvasNode::Content content) {
    auto frame = placementFrame(arguments);
    return CanvasNode::make(std::move(title), frame.x, frame.y, frame.width, frame.height,
                            std::move(content));
}

} // namespace morvex
