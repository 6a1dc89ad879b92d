#pragma once

#include "design/DesignEditorRecords.h"
#include "document/CanvasRecords.h"
#include "platform/Uuid.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// What the Layers tab decides without a display: which rows exist, which
// are selected, where a dropped layer goes and which command that sends.
namespace morvex::layer_tree {

// The identities the sidebar scrolls to: "frame:<UUID>" for an item row,
// "layer:<UUID>:<layer id>" for a layer row.
std::string frameRowID(const Uuid& item);
std::string layerRowID(const Uuid& item, std::string_view layerID);

// A dragged layer travels as plain text "html-layer:<UUID>:<layer id>"; the
// layer id may itself hold ":".
std::string dragPayload(const Uuid& item, std::string_view layerID);
// The layer ids of the dropped texts that belong to `item`, prefix removed,
// in the order given; texts of other items or of other kinds are ignored.
std::vector<std::string> draggedLayerIDs(const std::vector<std::string>& dropped, const Uuid& item);

// One layer of another item dropped on an item row: moved between the pages.
struct ForeignLayer {
    Uuid source;
    std::string layerID;
    friend bool operator==(const ForeignLayer&, const ForeignLayer&) = default;
};
// None unless exactly one text was dropped and it names a layer of an item
// other than `target`.
std::optional<ForeignLayer> foreignLayer(const std::vector<std::string>& dropped, const Uuid& target);

enum class Placement { before, after, inside };
std::string_view toString(Placement placement);

// Text, image and form elements never take children from a drop.
bool isLeafTag(std::string_view tag);
// A layer row is this tall; the drop bands below are measured in it.
inline constexpr double kLayerRowHeight = 25;
// Where a drop `y` points from the top of a row of a layer with `tag` puts
// the dragged layer: the middle band nests into containers, the upper half
// goes before and the lower half after.
Placement dropPlacement(double y, std::string_view tag);

// The symbol a layer row shows for its tag.
std::string_view layerIcon(std::string_view tag);

// The user's expand and collapse choices of one panel; never saved.
struct CollapseState {
    std::set<Uuid> frames;
    std::set<std::string> layers;
};

// The item whose rows are being decided, with what the panel reads of the tab.
struct ItemContext {
    Uuid item;
    bool isFrame = true;
    std::optional<Uuid> selectedItem;
    std::optional<Uuid> sessionItem;
    const DesignEditorSnapshot* snapshot = nullptr;
};

// Whether the item row gets a disclosure: frames always; a loose element
// only while its page reports more than its own element.
bool hasDisclosure(const ItemContext& context);
// The snapshot whose layers are shown under the item, or null: only for the
// selected item whose page reports, not collapsed, and not for a loose
// element that has nothing but its own element.
const DesignEditorSnapshot* expandedSnapshot(const ItemContext& context, const CollapseState& collapse);
// Positions in `snapshot.layers` of the rows shown, in order: a loose
// element's own first layer is left out (its item row stands for it), and so
// is every layer below a collapsed one. A missing parent or a cycle stops the
// walk up with the layer shown. A repeated id names its first row.
std::vector<std::size_t> visibleLayers(const DesignEditorSnapshot& snapshot, bool isFrame,
                                       const std::set<std::string>& collapsedLayers);
// An item row is highlighted when the item is selected on the canvas and its
// page has not moved the selection off the item's own element.
bool itemRowSelected(const ItemContext& context, const std::set<Uuid>& canvasSelection);

// The layers sharing the parent of the layer at `index` (its own position
// included), as positions in snapshot order; a loose element's own first
// layer is never among them.
std::vector<std::size_t> siblings(const DesignEditorSnapshot& snapshot, std::size_t index, bool isFrame);
// The sibling `offset` places from the layer at `index`, or none.
std::optional<std::size_t> adjacentLayer(const DesignEditorSnapshot& snapshot, std::size_t index,
                                         bool isFrame, int offset);

// The rows of the current selection: the selected item's, then, while its
// page reports, one per selected layer in selection order.
std::vector<std::string> selectionPath(const ItemContext& context);
// The path and the page's selection counter: a new value asks for a reveal,
// even when the editor selected the same layers again.
std::vector<std::string> selectionRevealKey(const ItemContext& context);
// Opens what hides the selection: the selected item's tree and the
// ancestors of its selected layers.
void expandToSelection(const ItemContext& context, CollapseState& collapse);
// The row to scroll to; none without a selected item. A loose element whose
// own element is selected is shown by its item row.
std::optional<std::string> revealTarget(const ItemContext& context,
                                        const std::optional<HTMLCanvasKind>& selectedKind);

} // namespace morvex::layer_tree
