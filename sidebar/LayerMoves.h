#pragma once

#include "design/DesignEditorRecords.h"
#include "platform/Uuid.h"
#include "sidebar/LayerTree.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

class AppStore;

// How the Layers tab rearranges a page: within one item it makes the item
// the canvas selection and sends the item's page editor "moveLayer" or
// "reparent"; between items it asks the canvas to carry the layer over. The
// page itself refuses impossible moves (into a descendant, a locked layer).
// Each answers whether the drop was taken. Main thread only.
namespace layer_moves {

// Texts dropped on the row of `target`'s layer `targetLayer`: exactly one
// other layer of the same item moves before, after or into it.
bool dropOnLayer(AppStore& store, const std::vector<std::string>& dropped, const Uuid& target,
                 const std::string& targetLayer, layer_tree::Placement placement);
// Texts dropped on the row of `target`: a layer of another item moves into
// its page (refused while the document's file is in question); layers of
// the item itself go to the end of `parent`, the page's root when none.
bool dropOnItem(AppStore& store, const std::vector<std::string>& dropped, const Uuid& target,
                const std::optional<std::string>& parent = std::nullopt);
// "Move up" (-1) and "Move down" (+1): the layer at `index` trades places
// with that sibling; nothing when there is none.
void moveAdjacent(AppStore& store, const DesignEditorSnapshot& snapshot, std::size_t index, const Uuid& item,
                  bool isFrame, int offset);

} // namespace layer_moves
} // namespace morvex
