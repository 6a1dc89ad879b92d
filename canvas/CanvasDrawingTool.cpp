/*
 * Maps a canvas tool to what it draws and turns pointer positions into canvas geometry with y
 * growing upward. The table entry from canvasDrawingTool feeds drawnItem, which builds a complete
 * node at the default size, while drawnFrame works out the rectangle of a drag. All of it returns
 * plain values and keeps no state between calls.
 */
#include "canvas/CanvasDrawingTool.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace morvex {
namespace {

constexpr const char* kDrawnTextColor = "#202020";
constexpr double kDrawnFontSize = 20;

HTMLFrameElement drawnElement(HTMLFrameElement::Kind kind) {
    HTMLFrameElement element;
    element.kind = kind;
    element.text = "Text";
    element.fill = kind == HTMLFrameElement::Kind::shape ? "#DADADA" : "#FFFFFF";
    element.color = kDrawnTextColor;
    element.fontSize = kDrawnFontSize;
    return element;
}

std::string capitalised(std::string_view name) {
    std::string title(name);
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    if (!title.empty()) title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    return title;
}

} // namespace

std::optional<CanvasDrawingTool> canvasDrawingTool(CanvasTool tool) {
    switch (tool) {
    case CanvasTool::text:
        return CanvasDrawingTool{HTMLFrameElement::Kind::text, HTMLCanvasKind::text, {180, 32}, {1, 1, 1, 0}};
    case CanvasTool::frame:
        return CanvasDrawingTool{
            HTMLFrameElement::Kind::frame, HTMLCanvasKind::frame, {160, 120}, {1, 1, 1, 1}};
    case CanvasTool::shape:
        return CanvasDrawingTool{
            HTMLFrameElement::Kind::shape, HTMLCanvasKind::shape, {160, 120}, {0.855, 0.855, 0.855, 1}};
    case CanvasTool::select:
    case CanvasTool::comment:
        break;
    }
    return std::nullopt;
}

CanvasNode drawnItem(const CanvasDrawingTool& tool, CanvasPoint point) {
    std::string title = capitalised(toString(tool.kind));
    CanvasSize size = tool.defaultSize;
    HTMLArtboardContent content = HTMLFrameContent::content(drawnElement(tool.kind), size, title);
    // The node's origin is its lower-left corner, so the height comes off: a 160×120 frame at (50,
    // 300) starts at (50, 180) and its top edge stays at 300.
    CanvasNode node =
        CanvasNode::make(title, point.x, point.y - size.height, size.width, size.height, std::move(content));
    node.canvasKind = tool.canvasKind;
    return node;
}

CanvasRect drawnFrame(CanvasPoint start, CanvasPoint pointer, bool square) {
    double width = std::max(std::abs(pointer.x - start.x), 1.0);
    double height = std::max(std::abs(pointer.y - start.y), 1.0);
    // Must come before x and y, which depend on the final sides: from (100, 100) to (70, 110) the
    // square is 30 wide and lies at (70, 100).
    if (square) width = height = std::max(width, height);
    double x = pointer.x < start.x ? start.x - width : start.x;
    double y = pointer.y < start.y ? start.y - height : start.y;
    return {x, y, width, height};
}

} // namespace morvex
