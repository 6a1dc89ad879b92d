#pragma once

#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"
#include "document/HTMLFrameContent.h"
#include "store/CanvasTool.h"

#include <array>
#include <optional>
#include <string>

namespace morvex {

// What a drawing tool makes: the element, its size for a click without a
// drag, and how its outline looks while it is drawn.
struct CanvasDrawingTool {
    HTMLFrameElement::Kind kind;
    HTMLCanvasKind canvasKind;
    CanvasSize defaultSize;
    // The outline's fill while drawing, as RGBA in 0…1; alpha 0 is clear.
    std::array<double, 4> outlineFill;
};

// None for the select and comment tools, which draw nothing.
std::optional<CanvasDrawingTool> canvasDrawingTool(CanvasTool tool);

// A new item of the tool whose top-left corner lies at `point` (canvas
// coordinates, y up), at the tool's default size.
CanvasNode drawnItem(const CanvasDrawingTool& tool, CanvasPoint point);

// The item's frame while the pointer is at `pointer` after a press at
// `start`: the press point stays a corner and the item grows toward the
// pointer, at least 1 point on each axis; with Shift a square whose side is
// the larger distance.
CanvasRect drawnFrame(CanvasPoint start, CanvasPoint pointer, bool square);

} // namespace morvex
