/*
 * Finds the resize handle under a pointer and computes the frame that dragging it leads to. Hit
 * testing goes through resizeRegions() and resizeHandleAt(); proposedResizeFrame() gives the free
 * result of a drag, which preservingAspectRatio() can fit to the starting proportions. Nothing is
 * kept between calls.
 */
#include "preview/FrameHandles.h"

#include "preview/ArtboardGeometry.h"

#include <algorithm>
#include <cmath>

namespace morvex {
namespace {

bool onLeft(FrameHandle handle) {
    return handle == FrameHandle::topLeft || handle == FrameHandle::left || handle == FrameHandle::bottomLeft;
}
bool onRight(FrameHandle handle) {
    return handle == FrameHandle::topRight || handle == FrameHandle::right ||
           handle == FrameHandle::bottomRight;
}
bool onBottom(FrameHandle handle) {
    return handle == FrameHandle::bottomLeft || handle == FrameHandle::bottom ||
           handle == FrameHandle::bottomRight;
}
bool onTop(FrameHandle handle) {
    return handle == FrameHandle::topLeft || handle == FrameHandle::top || handle == FrameHandle::topRight;
}

} // namespace

// Corner squares reach 10 to either side of the corner, and strips 8 thick fill the edges between
// them: 80 long on a frame 100 wide. Below 20 the strips have no length and corners overlap;
// resizeHandleAt() then takes the first match in this order.
std::vector<std::pair<FrameHandle, CanvasRect>> resizeRegions(const CanvasRect& content) {
    double minX = content.x, minY = content.y;
    double maxX = content.x + content.width, maxY = content.y + content.height;
    double across = std::max(0.0, content.width - 20);
    double down = std::max(0.0, content.height - 20);
    return {
        {FrameHandle::topLeft, {minX - 10, minY - 10, 20, 20}},
        {FrameHandle::topRight, {maxX - 10, minY - 10, 20, 20}},
        {FrameHandle::bottomRight, {maxX - 10, maxY - 10, 20, 20}},
        {FrameHandle::bottomLeft, {minX - 10, maxY - 10, 20, 20}},
        {FrameHandle::top, {minX + 10, minY - 4, across, 8}},
        {FrameHandle::bottom, {minX + 10, maxY - 4, across, 8}},
        {FrameHandle::left, {minX - 4, minY + 10, 8, down}},
        {FrameHandle::right, {maxX - 4, minY + 10, 8, down}},
    };
}

std::optional<FrameHandle> resizeHandleAt(const CanvasRect& content, CanvasPoint point) {
    for (const auto& [handle, region] : resizeRegions(content))
        if (rectContains(region, point)) return handle;
    return std::nullopt;
}

// In this rectangle y rises toward the top edge, unlike in resizeRegions(): top only adds height,
// while bottom also moves y. Dragging bottomLeft by (10, 10) turns {0, 0, 100, 100} into {10, 10,
// 90, 90}. The size can become negative here.
CanvasRect proposedResizeFrame(FrameHandle handle, const CanvasRect& start, double dx, double dy) {
    CanvasRect frame = start;
    if (onLeft(handle)) {
        frame.x += dx;
        frame.width -= dx;
    } else if (onRight(handle)) {
        frame.width += dx;
    }
    if (onTop(handle)) {
        frame.height += dy;
    } else if (onBottom(handle)) {
        frame.y += dy;
        frame.height -= dy;
    }
    return frame;
}

CanvasRect preservingAspectRatio(FrameHandle handle, const CanvasRect& start, const CanvasRect& proposed) {
    if (!(start.width > 0) || !(start.height > 0)) return proposed;
    // Sizes below 1 count as 1, so dragging past the opposite edge cannot flip the frame.
    double widthRatio = std::max(proposed.width, 1.0) / start.width;
    double heightRatio = std::max(proposed.height, 1.0) / start.height;
    // A corner follows the side that changed more in proportion, and height wins a tie. For 200 by
    // 100 proposed as 300 by 120, 1.5 beats 1.2 and the result is 300 by 150.
    double factor = heightRatio;
    if (handle == FrameHandle::left || handle == FrameHandle::right)
        factor = widthRatio;
    else if (handle != FrameHandle::top && handle != FrameHandle::bottom &&
             std::abs(heightRatio - 1) < std::abs(widthRatio - 1))
        factor = widthRatio;

    CanvasRect out{0, 0, start.width * factor, start.height * factor};
    double maxX = start.x + start.width, maxY = start.y + start.height;
    // The edge opposite the handle stays put; on an axis the handle does not move, the centre
    // does.
    if (onLeft(handle))
        out.x = maxX - out.width;
    else if (onRight(handle))
        out.x = start.x;
    else
        out.x = start.x + start.width / 2 - out.width / 2;
    if (onBottom(handle))
        out.y = maxY - out.height;
    else if (onTop(handle))
        out.y = start.y;
    else
        out.y = start.y + start.height / 2 - out.height / 2;
    return out;
}

std::string_view resizeCursorName(FrameHandle handle) {
    switch (handle) {
    case FrameHandle::topLeft:
        return "nw-resize";
    case FrameHandle::top:
        return "n-resize";
    case FrameHandle::topRight:
        return "ne-resize";
    case FrameHandle::right:
        return "e-resize";
    case FrameHandle::bottomRight:
        return "se-resize";
    case FrameHandle::bottom:
        return "s-resize";
    case FrameHandle::bottomLeft:
        return "sw-resize";
    case FrameHandle::left:
        return "w-resize";
    }
    return "default";
}

} // namespace morvex
