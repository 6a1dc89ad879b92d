#pragma once

#include "design/DesignEditorRecords.h"
#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"

#include <optional>
#include <vector>

namespace morvex {

// The display-free rules of moving a layer between pages and the canvas:
// which item may receive it, how points pass between the canvas and a page,
// and where the comments pinned on the layer end up.
//
// Page points are the page's CSS pixels from its top-left corner, y down; a
// frame's page is laid out at the item's size, so one CSS pixel is one canvas
// point of the item's content.
namespace LayerTransferGeometry {

// A frame (not a loose layer) other than the source that shows a page the
// editor can write: an HTML frame, a story or a design page, never a web page.
bool acceptsLayers(const CanvasNode& node, const Uuid& sourceID);
// Within the item's content; the title strip above a frame does not count.
bool contains(const CanvasNode& node, CanvasPoint canvasPoint);
// The front-most item (the last in drawing order) that accepts a layer at
// the point; none over empty canvas.
std::optional<CanvasNode> destinationAt(const std::vector<CanvasNode>& items, CanvasPoint canvasPoint,
                                        const Uuid& sourceID);

CanvasPoint pageToCanvas(const CanvasNode& node, CanvasPoint pagePoint);
CanvasPoint canvasToPage(const CanvasNode& node, CanvasPoint canvasPoint);
// The layer's rectangle on the canvas from its page rectangle.
CanvasRect layerFrame(const CanvasNode& source, const HTMLLayerTransfer& transfer);

// Every comment of the source that sat on the layer (all of them when the
// whole source moves) moves to `target`, keeping its offset from the layer's
// top-left corner, which lands at the top-left corner of `frame`.
std::vector<CanvasComment> carryComments(const std::vector<CanvasComment>& comments, const Uuid& sourceID,
                                         bool removeSource, const HTMLLayerTransfer& transfer,
                                         const CanvasRect& frame, const CanvasNode& target);

} // namespace LayerTransferGeometry

} // namespace morvex
