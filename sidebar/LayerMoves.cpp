/*
 * Turns drops and menu moves into commands for one item's page, with the layer tree rules deciding
 * which layers are meant. Moves within an item first work out whether there is anything to move
 * and only then change the canvas selection, so a refused one leaves the selection alone. The
 * selection must come before the commands, since they reach whichever item is selected.
 */
#include "sidebar/LayerMoves.h"

#include "document/CanvasModel.h"
#include "store/AppStore.h"

namespace morvex::layer_moves {

namespace {

// The commands that follow go to this item's page editor: the store routes
// them to its selected item.
void makeOnlySelection(AppStore& store, const Uuid& item) {
    store.canvasView().select(item, true);
}

} // namespace

bool dropOnLayer(AppStore& store, const std::vector<std::string>& dropped, const Uuid& target,
                 const std::string& targetLayer, layer_tree::Placement placement) {
    auto ids = layer_tree::draggedLayerIDs(dropped, target);
    // Payloads of other items yield no ids, so they are refused here, as are several layers at
    // once and a layer dropped on itself.
    if (ids.size() != 1 || ids.front() == targetLayer) return false;
    makeOnlySelection(store, target);
    store.sendDesignEditorCommand("moveLayer", {{"id", ids.front()},
                                                {"targetId", targetLayer},
                                                {"placement", std::string(layer_tree::toString(placement))}});
    return true;
}

bool dropOnItem(AppStore& store, const std::vector<std::string>& dropped, const Uuid& target,
                const std::optional<std::string>& parent) {
    if (auto foreign = layer_tree::foreignLayer(dropped, target)) {
        if (store.model().fileSync().isPaused()) return false;
        return store.canvasView().moveLayerFromSidebar(foreign->layerID, foreign->source, target);
    }
    auto ids = layer_tree::draggedLayerIDs(dropped, target);
    // Two layers of another item get this far, since the foreign case takes exactly one, and leave
    // the list empty.
    if (ids.empty()) return false;
    makeOnlySelection(store, target);
    for (const auto& id : ids)
        store.sendDesignEditorCommand("reparent", {{"id", id}, {"parentId", parent.value_or("")}});
    return true;
}

void moveAdjacent(AppStore& store, const DesignEditorSnapshot& snapshot, std::size_t index, const Uuid& item,
                  bool isFrame, int offset) {
    auto sibling = layer_tree::adjacentLayer(snapshot, index, isFrame, offset);
    if (!sibling) return;
    makeOnlySelection(store, item);
    // With siblings A, B, C, moving B up sends "before" A and moving it down sends "after" C.
    store.sendDesignEditorCommand("moveLayer", {{"id", snapshot.layers[index].id},
                                                {"targetId", snapshot.layers[*sibling].id},
                                                {"placement", offset < 0 ? "before" : "after"}});
}

} // namespace morvex::layer_moves
