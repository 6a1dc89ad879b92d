/*
 * Reports what is selected at two levels: the items on the canvas and, when exactly one is
 * selected and open in the page editor, the elements inside it. The view's selected ids are first
 * narrowed to items the model still lists, and the primary item and the element selection are both
 * judged against that narrowed list. The tool handler only wraps this payload as a JSON answer.
 */
#include "document/CanvasModel.h"
#include "mcp/TextPrefix.h"
#include "mcp/tools/CanvasToolSupport.h"
#include "mcp/tools/CanvasTools.h"
#include "store/AppStore.h"

#include <algorithm>
#include <set>

namespace morvex {

namespace {

// Limits how much of an element's text goes into the answer.
constexpr std::size_t kSelectedTextLength = 200;

// The layers selected in the page editor of the one selected item, when
// that item's page is being edited; null otherwise.
nlohmann::json domSelection(const AppStore& store, const std::vector<CanvasNode>& selected) {
    // Counts the narrowed list, so an id in the view that the model does not list does not stop a
    // single real item from being described.
    if (selected.size() != 1) return nullptr;
    const CanvasNode& item = selected.front();
    if (contentKind(item.content) == CanvasNode::ContentKind::webpage) return nullptr;
    const auto& session = store.designEditorSession();
    // The editor session may belong to another item or have no snapshot yet; its layers would then
    // say nothing about this item.
    if (session.itemID() != item.id || !session.snapshot()) return nullptr;
    const DesignEditorSnapshot& snapshot = *session.snapshot();

    // A set for quick lookup while walking the layers. The elements therefore come out in layer
    // order, not in the order they were selected, and an id without a layer is left out.
    std::set<std::string> selectedIDs(snapshot.selectedIDs.begin(), snapshot.selectedIDs.end());
    // Only a lone selected element's text is told, and only the one the
    // editor reports as its selection.
    const DesignEditorSelection* textSelection =
        snapshot.selectedIDs.size() == 1 && snapshot.selection && snapshot.selection->text
            ? &*snapshot.selection
            : nullptr;

    auto elements = nlohmann::json::array();
    for (const auto& layer : snapshot.layers) {
        if (!selectedIDs.contains(layer.id)) continue;
        nlohmann::json element{{"nodeId", layer.id},
                               {"name", layer.name},
                               {"tag", layer.tag},
                               {"locked", layer.effectiveLocked}};
        if (textSelection && textSelection->id == layer.id)
            element["text"] = characterPrefix(*textSelection->text, kSelectedTextLength);
        elements.push_back(std::move(element));
    }
    return {{"itemId", item.id.toString()}, {"elements", std::move(elements)}};
}

McpResult<std::string> getSelection(McpDocument& document, const nlohmann::json&) {
    return jsonAnswer(selectionPayload(document));
}

} // namespace

nlohmann::json selectionPayload(McpDocument& document) {
    const CanvasModel& model = document.model();
    const AppStore& store = document.store();
    // The view's selection may still name items of other pages, or gone ones.
    auto selectedIDs = document.canvasView().selectedNodeIDs();
    std::vector<CanvasNode> selected;
    // Keeps the model's order and takes only items that both the model and the view call selected.
    for (const auto& item : model.selectedItems())
        if (selectedIDs.contains(item.id)) selected.push_back(item);

    auto entries = nlohmann::json::array();
    for (const auto& item : selected) {
        // An item without an artboard reference gets an empty string, so the key is present in
        // each entry.
        entries.push_back({{"id", item.id.toString()},
                           {"title", item.title},
                           {"type", item.typeName()},
                           {"hasVisualOverrides", hasVisualOverrides(item)},
                           {"reference", model.artboardReference(item.id).value_or("")}});
    }
    nlohmann::json primary = nullptr;
    const auto& primaryID = store.selectedItemID();
    // The store's item may lie outside the narrowed list. It is then reported as null, so a
    // primary id that is given can be found among "selectedItems".
    if (primaryID &&
        std::ranges::any_of(selected, [&](const CanvasNode& item) { return item.id == *primaryID; }))
        primary = primaryID->toString();

    return {{"documentId", model.documentID().toString()},
            {"selectedItems", std::move(entries)},
            {"primaryItemId", std::move(primary)},
            {"domSelection", domSelection(store, selected)}};
}

void registerSelectionTool(McpToolRegistry& tools) {
    tools.add("canvas_get_selection", synchronousTool(getSelection));
}

} // namespace morvex
