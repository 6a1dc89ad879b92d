/*
 * Answers the layer panel's questions with pure functions over a flat list of layers linked by
 * parent ids; only expandToSelection changes anything, and that is the collapse state passed in.
 * An item context supplies the selection and the page's snapshot, and the snapshot counts as the
 * item's own only when the session belongs to that item. Rows are passed around as positions in
 * the snapshot, so they hold only for the snapshot they came from. Drag payloads are written and
 * read here, which keeps both ends of the format together.
 */
#include "sidebar/LayerTree.h"

#include <algorithm>
#include <array>
#include <map>

namespace morvex::layer_tree {

namespace {

constexpr std::string_view kPayloadPrefix = "html-layer:";
// The middle band of a row, both ends included, nests into a container.
constexpr double kInsideTop = 7;
constexpr double kInsideBottom = 18;

std::string itemPrefix(const Uuid& item) {
    // The closing colon belongs to the prefix, so cutting the prefix off a payload leaves the bare
    // layer id.
    return std::string(kPayloadPrefix) + item.toString() + ":";
}

// A layer's id by position, keeping the first row of a repeated id.
std::map<std::string, std::size_t> indexByID(const DesignEditorSnapshot& snapshot) {
    std::map<std::string, std::size_t> index;
    for (std::size_t position = 0; position < snapshot.layers.size(); ++position)
        index.try_emplace(snapshot.layers[position].id, position);
    return index;
}

bool hasCollapsedAncestor(const DesignEditorSnapshot& snapshot,
                          const std::map<std::string, std::size_t>& index, std::size_t position,
                          const std::set<std::string>& collapsed) {
    // Starting with the layer's own id makes a parent cycle end at the first repeat. The layer's
    // own collapsed mark is not tested, since it hides children and not the layer itself.
    std::set<std::string> visited{snapshot.layers[position].id};
    auto parent = snapshot.layers[position].parentID;
    while (parent && visited.insert(*parent).second) {
        auto row = index.find(*parent);
        // This comes before the collapsed test, so a remembered id that is no longer in the
        // snapshot hides nothing.
        if (row == index.end()) return false;
        if (collapsed.contains(*parent)) return true;
        parent = snapshot.layers[row->second].parentID;
    }
    return false;
}

std::optional<std::string> firstLayerID(const DesignEditorSnapshot* snapshot) {
    if (!snapshot || snapshot->layers.empty()) return std::nullopt;
    return snapshot->layers.front().id;
}

bool sessionReportsOn(const ItemContext& context) {
    return context.sessionItem == context.item && context.snapshot;
}

} // namespace

std::string frameRowID(const Uuid& item) {
    return "frame:" + item.toString();
}

std::string layerRowID(const Uuid& item, std::string_view layerID) {
    return "layer:" + item.toString() + ":" + std::string(layerID);
}

std::string dragPayload(const Uuid& item, std::string_view layerID) {
    return itemPrefix(item) + std::string(layerID);
}

std::vector<std::string> draggedLayerIDs(const std::vector<std::string>& dropped, const Uuid& item) {
    std::string prefix = itemPrefix(item);
    std::vector<std::string> ids;
    for (const auto& text : dropped)
        if (text.starts_with(prefix)) ids.push_back(text.substr(prefix.size()));
    return ids;
}

std::optional<ForeignLayer> foreignLayer(const std::vector<std::string>& dropped, const Uuid& target) {
    if (dropped.size() != 1 || !dropped.front().starts_with(kPayloadPrefix)) return std::nullopt;
    // At most three parts, empty ones dropped: the layer id keeps its own ":".
    std::vector<std::string> parts;
    std::string_view rest = dropped.front();
    // Only two parts are split off, and the remainder is kept whole: "html-layer:<UUID>:a:b" gives
    // the layer id "a:b". Fewer than three parts means a missing UUID or layer id.
    while (!rest.empty() && parts.size() < 2) {
        auto colon = rest.find(':');
        auto part = rest.substr(0, colon);
        if (!part.empty()) parts.emplace_back(part);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    if (!rest.empty()) parts.emplace_back(rest);
    if (parts.size() != 3) return std::nullopt;
    auto source = Uuid::parse(parts[1]);
    // A layer of the target itself is not foreign; callers handle it as a move within the item.
    if (!source || *source == target) return std::nullopt;
    return ForeignLayer{*source, parts[2]};
}

std::string_view toString(Placement placement) {
    switch (placement) {
    case Placement::before:
        return "before";
    case Placement::after:
        return "after";
    case Placement::inside:
        return "inside";
    }
    return "after";
}

bool isLeafTag(std::string_view tag) {
    static constexpr std::array<std::string_view, 12> kLeaves = {
        "p", "span", "h1", "h2", "h3", "h4", "h5", "h6", "img", "input", "textarea", "svg"};
    // The match is exact and case-sensitive, so "IMG" would count as a container.
    return std::ranges::find(kLeaves, tag) != kLeaves.end();
}

Placement dropPlacement(double y, std::string_view tag) {
    // On a "div", 7 to 18 nests, 5 goes before and 20 after. On a "p" the middle band is skipped,
    // so 12 goes before and 13 after, the row's middle being 12.5.
    if (y >= kInsideTop && y <= kInsideBottom && !isLeafTag(tag)) return Placement::inside;
    return y < kLayerRowHeight / 2 ? Placement::before : Placement::after;
}

std::string_view layerIcon(std::string_view tag) {
    if (tag == "img") return "photo";
    static constexpr std::array<std::string_view, 6> kText = {"p", "span", "h1", "h2", "h3", "label"};
    if (std::ranges::find(kText, tag) != kText.end()) return "textformat";
    return "square.dashed";
}

bool hasDisclosure(const ItemContext& context) {
    return context.isFrame || (sessionReportsOn(context) && context.snapshot->layers.size() > 1);
}

const DesignEditorSnapshot* expandedSnapshot(const ItemContext& context, const CollapseState& collapse) {
    // The layers come from the selected item's session alone, so an unselected item shows none
    // even when it is not collapsed. The later size test lets a frame show a single layer.
    if (collapse.frames.contains(context.item) || context.selectedItem != context.item ||
        !sessionReportsOn(context) || context.snapshot->layers.empty())
        return nullptr;
    if (context.isFrame || context.snapshot->layers.size() > 1) return context.snapshot;
    return nullptr;
}

std::vector<std::size_t> visibleLayers(const DesignEditorSnapshot& snapshot, bool isFrame,
                                       const std::set<std::string>& collapsedLayers) {
    // The index includes the first layer even when the loop skips it, so walks up from a loose
    // element's children can still pass through it.
    auto index = indexByID(snapshot);
    std::vector<std::size_t> shown;
    for (std::size_t position = isFrame ? 0 : 1; position < snapshot.layers.size(); ++position)
        if (!hasCollapsedAncestor(snapshot, index, position, collapsedLayers)) shown.push_back(position);
    return shown;
}

bool itemRowSelected(const ItemContext& context, const std::set<Uuid>& canvasSelection) {
    if (!canvasSelection.contains(context.item)) return false;
    if (context.isFrame) return true;
    // Both sides are optional: with no snapshot they are both empty and compare equal, so a loose
    // element whose page does not report is highlighted by the canvas selection alone.
    std::optional<std::string> firstSelected;
    if (context.snapshot && !context.snapshot->selectedIDs.empty())
        firstSelected = context.snapshot->selectedIDs.front();
    return firstSelected == firstLayerID(context.snapshot);
}

std::vector<std::size_t> siblings(const DesignEditorSnapshot& snapshot, std::size_t index, bool isFrame) {
    std::vector<std::size_t> found;
    if (index >= snapshot.layers.size()) return found;
    const auto& parent = snapshot.layers[index].parentID;
    for (std::size_t position = isFrame ? 0 : 1; position < snapshot.layers.size(); ++position)
        if (snapshot.layers[position].parentID == parent) found.push_back(position);
    return found;
}

std::optional<std::size_t> adjacentLayer(const DesignEditorSnapshot& snapshot, std::size_t index,
                                         bool isFrame, int offset) {
    if (index >= snapshot.layers.size()) return std::nullopt;
    auto row = siblings(snapshot, index, isFrame);
    const auto& id = snapshot.layers[index].id;
    // The search is by id, so a repeated id counts from its first sibling.
    auto found =
        std::ranges::find_if(row, [&](std::size_t position) { return snapshot.layers[position].id == id; });
    if (found == row.end()) return std::nullopt;
    // The arithmetic is signed so that -1 from the first sibling gives -1 and is refused. With
    // siblings at 1, 4 and 6, +1 from 4 gives 6, and +1 from 6 gives none.
    auto target = (found - row.begin()) + static_cast<std::ptrdiff_t>(offset);
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(row.size())) return std::nullopt;
    return row[static_cast<std::size_t>(target)];
}

std::vector<std::string> selectionPath(const ItemContext& context) {
    if (!context.selectedItem) return {};
    std::vector<std::string> path{frameRowID(*context.selectedItem)};
    if (context.sessionItem == context.selectedItem && context.snapshot)
        for (const auto& id : context.snapshot->selectedIDs)
            path.push_back(layerRowID(*context.selectedItem, id));
    return path;
}

std::vector<std::string> selectionRevealKey(const ItemContext& context) {
    auto key = selectionPath(context);
    std::int64_t revision = context.snapshot ? context.snapshot->selectionRevision.value_or(0) : 0;
    key.push_back(std::to_string(revision));
    return key;
}

void expandToSelection(const ItemContext& context, CollapseState& collapse) {
    if (!context.selectedItem) return;
    // The item's tree opens even when its page does not report yet; the layer ancestors need the
    // snapshot and wait for it.
    collapse.frames.erase(*context.selectedItem);
    if (context.sessionItem != context.selectedItem || !context.snapshot) return;
    for (const auto& id : context.snapshot->selectedAncestorIDs())
        collapse.layers.erase(id);
}

std::optional<std::string> revealTarget(const ItemContext& context,
                                        const std::optional<HTMLCanvasKind>& selectedKind) {
    if (!context.selectedItem) return std::nullopt;
    if (selectedKind && *selectedKind != HTMLCanvasKind::frame) {
        // The last selected layer decides, matching the end of the path used below. Selecting a
        // child after the element itself therefore scrolls to the child.
        std::optional<std::string> lastSelected;
        if (context.snapshot && !context.snapshot->selectedIDs.empty())
            lastSelected = context.snapshot->selectedIDs.back();
        if (lastSelected == firstLayerID(context.snapshot)) return frameRowID(*context.selectedItem);
    }
    // The path starts with the item's row whenever an item is selected, so it has a last entry
    // here.
    return selectionPath(context).back();
}

} // namespace morvex::layer_tree
