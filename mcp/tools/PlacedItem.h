#pragma once

#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"

#include <nlohmann/json.hpp>
#include <string>

namespace morvex {

// The frame every tool that adds an item reads from its "x", "y", "width"
// and "height" arguments, each taken as given, else 80, 80, 560 and 420.
CanvasRect placementFrame(const nlohmann::json& arguments);

// A new item with a fresh id at placementFrame(), not yet on any page.
CanvasNode placedItem(const nlohmann::json& arguments, std::string title, CanvasNode::Content content);

} // namespace morvex
