#pragma once

#include "document/CanvasRecords.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The records the page editor (the editor running inside a frame's page)
// and the application exchange as JSON. Each decodes from the JSON object
// whose keys are its field names: a required member that is missing, null
// or of another type makes the whole record undecodable; an optional member
// that is missing or null is absent. Encoding writes the same keys and
// leaves absent optional members out.

// One row of the page's layer tree.
struct DesignEditorLayer {
    // The layer's `data-morvex-node` value.
    std::string id = {};
    std::string name = {};
    // Lower-case tag name.
    std::string tag = {};
    // Ancestors between the layer and the page root (0 for a child of the root).
    std::int64_t depth = 0;
    bool hidden = false;
    // The layer itself carries the lock.
    bool locked = false;
    // The layer or one of its ancestors is locked.
    bool effectiveLocked = false;
    // Absent when the parent element carries no id.
    std::optional<std::string> parentID = {};
    bool hasChildren = false;

    friend bool operator==(const DesignEditorLayer&, const DesignEditorLayer&) = default;
};

// The primary selected element of the page.
struct DesignEditorSelection {
    std::string id = {};
    // "<n> layers" when more than one element is selected.
    std::string name = {};
    std::string tag = {};
    // Rendered text of a single selected text layer.
    std::optional<std::string> text = {};
    // "fixed", "auto-width" or "auto-height" for a text layer.
    std::optional<std::string> textSizing = {};
    std::optional<std::string> imageSource = {};
    std::optional<std::string> imageAlt = {};
    // Computed CSS value of each reported property shared by the selection, or "Mixed".
    StringMap styles = {};

    friend bool operator==(const DesignEditorSelection&, const DesignEditorSelection&) = default;
};

// Everything the page editor reports of itself after each change.
struct DesignEditorSnapshot {
    // Every layer in document order.
    std::vector<DesignEditorLayer> layers;
    // As read from the page: it left `layers` out because they are those of
    // the last snapshot it sent. The bridge puts them back before anyone else
    // sees the snapshot.
    bool layersUnchanged = false;
    std::optional<DesignEditorSelection> selection;
    // In selection order, the primary last.
    std::vector<std::string> selectedIDs;
    // Selectable ancestors of the primary, outermost first.
    std::vector<DesignEditorLayer> ancestors;
    // "move", "text", "frame", "shape", "scale" or "hand".
    std::string tool;
    bool editingText = false;
    // As sent, the page's own history; as a tab keeps it, the tab's.
    bool canUndo = false;
    bool canRedo = false;
    std::optional<StringMap> rootStyles;
    std::optional<std::int64_t> selectionRevision;
    // [width, height] in CSS pixels of the single auto-sized text layer of a
    // loose canvas item. Carried as sent; whoever adopts it checks its shape.
    std::optional<std::vector<double>> looseTextSize;

    // The ids of every ancestor of the selected layers, following `parentID`
    // through the rows. An ancestor id with no row of its own (the page root)
    // is included; a selected id only when it is an ancestor of another. A
    // walk that comes back to an id it has visited stops, so rows forming a
    // cycle cannot hang the caller.
    std::set<std::string> selectedAncestorIDs() const;

    friend bool operator==(const DesignEditorSnapshot&, const DesignEditorSnapshot&) = default;
};

// The application's record of one state of a page, for its undo history.
struct DesignHistoryState {
    // The root's inner HTML; absent for a live composition.
    std::optional<std::string> html = std::nullopt;
    // The serialised document; absent for a live composition.
    std::optional<std::string> documentHTML = std::nullopt;
    // The root's `style` attribute, when it has one.
    std::optional<std::string> rootStyle = std::nullopt;
    // The design edits JSON text; only for a live composition.
    std::optional<std::string> edits = std::nullopt;
    // The selected layers; their order is part of the state.
    std::vector<std::string> ids = {};
    // The selection scope's id.
    std::optional<std::string> scope = std::nullopt;

    friend bool operator==(const DesignHistoryState&, const DesignHistoryState&) = default;
};

// One undoable change a page made, named for its undo step.
struct DesignHistoryTransaction {
    DesignHistoryState before;
    DesignHistoryState after;
    std::string name;

    friend bool operator==(const DesignHistoryTransaction&, const DesignHistoryTransaction&) = default;
};

// A layer on its way out of one frame's page, into another frame or onto
// the canvas. Positions and sizes are CSS pixels of the source page's window.
struct HTMLLayerTransfer {
    // Empty when the layer had none.
    std::string id;
    std::string name;
    HTMLCanvasKind kind = HTMLCanvasKind::layer;
    // Outer HTML of the prepared copy of the layer.
    std::string html;
    // The text of the page's own style elements, in document order.
    std::string styles;
    // The whole source document without the layer.
    std::string sourceHTML;
    // For a live composition, its design edits without the layer.
    std::optional<std::string> sourceEdits;
    // Where the layer was when the drag started.
    std::optional<double> sourceX;
    std::optional<double> sourceY;
    // Where the layer is to land.
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    // The pointer at the drop, in the source page's window; 0 without a drop.
    double clientX = 0;
    double clientY = 0;

    friend bool operator==(const HTMLLayerTransfer&, const HTMLLayerTransfer&) = default;
};

// A destination page's answer to placing a transferred layer.
struct HTMLLayerImport {
    // The destination document with the layer placed.
    std::string html;
    // For a live composition, its design edits with the layer placed.
    std::optional<std::string> edits;
    // The id the placed layer received.
    std::optional<std::string> selectedID;

    friend bool operator==(const HTMLLayerImport&, const HTMLLayerImport&) = default;
};

// None when the value does not decode as the record.
std::optional<DesignEditorLayer> decodeDesignEditorLayer(const nlohmann::json& value);
std::optional<DesignEditorSelection> decodeDesignEditorSelection(const nlohmann::json& value);
std::optional<DesignEditorSnapshot> decodeDesignEditorSnapshot(const nlohmann::json& value);
std::optional<DesignHistoryState> decodeDesignHistoryState(const nlohmann::json& value);
std::optional<DesignHistoryTransaction> decodeDesignHistoryTransaction(const nlohmann::json& value);
std::optional<HTMLLayerTransfer> decodeHTMLLayerTransfer(const nlohmann::json& value);
std::optional<HTMLLayerImport> decodeHTMLLayerImport(const nlohmann::json& value);

nlohmann::json encode(const DesignEditorLayer& layer);
nlohmann::json encode(const DesignEditorSelection& selection);
nlohmann::json encode(const DesignEditorSnapshot& snapshot);
nlohmann::json encode(const DesignHistoryState& state);
nlohmann::json encode(const DesignHistoryTransaction& transaction);
nlohmann::json encode(const HTMLLayerTransfer& transfer);
nlohmann::json encode(const HTMLLayerImport& result);

// Whether an item's design edits text changes anything on its page: it must
// parse as a JSON object holding a non-empty "nodes" or "removed" array.
// Empty text, text that does not parse and any other shape count as none.
bool hasVisualOverrides(std::string_view editsJSON);

} // namespace morvex
