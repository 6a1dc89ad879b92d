#pragma once

#include "document/CanvasGeometry.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace morvex {

// A side or corner of a frame's content by which it is resized; "top" is
// the visual top.
enum class FrameHandle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

// The handles drawn as squares; edges are hit regions only.
inline constexpr std::array<FrameHandle, 4> kCornerHandles = {
    FrameHandle::topLeft, FrameHandle::topRight, FrameHandle::bottomRight, FrameHandle::bottomLeft};

// The hit region of every handle around `content` (frame coordinates, y
// down), corners first; the first that contains a point wins.
std::vector<std::pair<FrameHandle, CanvasRect>> resizeRegions(const CanvasRect& content);
std::optional<FrameHandle> resizeHandleAt(const CanvasRect& content, CanvasPoint point);

// The frame (canvas coordinates, y up) a resize proposes after the pointer
// moved by (dx, dy) from where it started on `start`.
CanvasRect proposedResizeFrame(FrameHandle handle, const CanvasRect& start, double dx, double dy);

// `proposed` corrected to the aspect ratio of `start` (both content areas,
// canvas coordinates): the larger relative change wins, and the opposite
// edge or centre stays where it was.
CanvasRect preservingAspectRatio(FrameHandle handle, const CanvasRect& start, const CanvasRect& proposed);

// The CSS cursor name for resizing by the handle.
std::string_view resizeCursorName(FrameHandle handle);

} // namespace morvex
