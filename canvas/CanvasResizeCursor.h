#pragma once

#include "document/CanvasGeometry.h"

#include <optional>
#include <string>

namespace morvex {

struct CanvasNode;
class CanvasFrameView;

// The resize cursor an item's frame shows over one of its sides or corners
// at a point of the frame (its own coordinates, y down; the corners reach
// beyond it), placed as the live frame places its handles. None elsewhere,
// while the frame is not selected, or while it takes comments.
std::optional<std::string> frameResizeCursorAt(const CanvasNode& item, const CanvasFrameView& view,
                                               CanvasPoint framePoint);

} // namespace morvex
