/*
 * Picks the item that can receive a layer and converts points, rectangles and comment positions
 * between an item's page and the canvas. Page y runs down while canvas y runs up, so the
 * conversions measure from the item's top edge, node.y + node.height. The functions share no state
 * and return new values, leaving the items and comments passed in unchanged.
 */
#include "canvas/LayerTransferGeometry.h"

#include "document/CanvasNodeAccessors.h"

#include <algorithm>
#include <ranges>

namespace morvex::LayerTransferGeometry {

bool acceptsLayers(const CanvasNode& node, const Uuid& sourceID) {
    if (node.id == sourceID || node.isLooseLayer()) return false;
    return !std::holds_alternative<WebPageContent>(node.content);
}

// The far edges are excluded, so a point on the border between two adjoining items belongs to just
// one of them.
bool contains(const CanvasNode& node, CanvasPoint canvasPoint) {
    return node.x <= canvasPoint.x && canvasPoint.x < node.x + node.width && node.y <= canvasPoint.y &&
           canvasPoint.y < node.y + node.height;
}

std::optional<CanvasNode> destinationAt(const std::vector<CanvasNode>& items, CanvasPoint canvasPoint,
                                        const Uuid& sourceID) {
    for (const CanvasNode& node : std::views::reverse(items))
        if (acceptsLayers(node, sourceID) && contains(node, canvasPoint)) return node;
    return std::nullopt;
}

CanvasPoint pageToCanvas(const CanvasNode& node, CanvasPoint pagePoint) {
    // With y 100 and height 200 the top edge is at 300, so page y 30 becomes canvas y 270;
    // canvasToPage takes 270 back to 30.
    return {node.x + pagePoint.x, node.y + node.height - pagePoint.y};
}

CanvasPoint canvasToPage(const CanvasNode& node, CanvasPoint canvasPoint) {
    return {canvasPoint.x - node.x, node.y + node.height - canvasPoint.y};
}

CanvasRect layerFrame(const CanvasNode& source, const HTMLLayerTransfer& transfer) {
    CanvasPoint topLeft = pageToCanvas(source, {transfer.x, transfer.y});
    // The height is negative because the layer extends down from its top edge: a top at 270 and a
    // height of 50 cover 220 to 270.
    return standardized({topLeft.x, topLeft.y, transfer.width, -transfer.height});
}

std::vector<CanvasComment> carryComments(const std::vector<CanvasComment>& comments, const Uuid& sourceID,
                                         bool removeSource, const HTMLLayerTransfer& transfer,
                                         const CanvasRect& givenFrame, const CanvasNode& target) {
    CanvasRect frame = standardized(givenFrame);
    double originX = transfer.sourceX.value_or(transfer.x);
    double originY = transfer.sourceY.value_or(transfer.y);
    std::vector<CanvasComment> carried;
    carried.reserve(comments.size());
    for (const CanvasComment& comment : comments) {
        if (comment.itemID != sourceID) {
            carried.push_back(comment);
            continue;
        }
        // When the whole source moves, the comment's position is used as the offset as it stands;
        // otherwise the layer's origin is subtracted first.
        CanvasPoint offset{comment.x, comment.y};
        if (!removeSource) {
            bool onLayer = comment.x >= originX && comment.x < originX + transfer.width &&
                           comment.y >= originY && comment.y < originY + transfer.height;
            if (!onLayer) {
                carried.push_back(comment);
                continue;
            }
            offset = {comment.x - originX, comment.y - originY};
        }
        CanvasComment moved = comment;
        moved.itemID = target.id;
        moved.x = frame.x + offset.x - target.x;
        // With the target's top at 500, the frame's top at 450 and an offset of 20, the comment
        // lands at 500 - 430 = 70 below the target's top.
        moved.y = (target.y + target.height) - (frame.y + frame.height - offset.y);
        // Both divisions treat a side shorter than 1 as 1, so a target without size causes no
        // division by zero.
        moved.normalizedX = target.width >= 1 ? moved.x / target.width : moved.x;
        moved.normalizedY = moved.y / std::max(target.height, 1.0);
        carried.push_back(std::move(moved));
    }
    return carried;
}

} // namespace morvex::LayerTransferGeometry
