#pragma once

#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"

#include <map>
#include <optional>
#include <vector>

namespace morvex {

// The frame the keyboard steps to from item `from`, to its right or left:
// among the frames strictly on that side, the nearest when vertical distance
// counts four times as much as horizontal; of equal scores the earliest in
// `items`. Loose layers are never chosen. None when nothing lies that way or
// `from` has no frame.
std::optional<CanvasNode> adjacentFrame(const std::vector<CanvasNode>& items,
                                        const std::map<Uuid, CanvasRect>& frames, const Uuid& from,
                                        bool right);

} // namespace morvex
