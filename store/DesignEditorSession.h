#pragma once

#include "document/CanvasGeometry.h"
#include "platform/Uuid.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// What a page editor (the editor running inside a design page's or HTML
// frame's web view) last reported of itself. The store reads `tool`,
// `editingText` and `selectedIDs` and overwrites `canUndo` and `canRedo`;
// the other fields belong to the editor's panels and are carried unread.
struct DesignEditorSnapshot {
    nlohmann::json layers;
    nlohmann::json selection;
    std::vector<std::string> selectedIDs;
    nlohmann::json ancestors;
    std::string tool;
    bool editingText = false;
    bool canUndo = false;
    bool canRedo = false;
    nlohmann::json rootStyles;
    int selectionRevision = 0;
    // The size a loose text layer wants, when the editor measured one.
    std::optional<CanvasSize> looseTextSize;
};

// One side of an undoable change of a page.
struct DesignHistoryState {
    std::optional<std::string> html = std::nullopt;
    std::optional<std::string> documentHTML = std::nullopt;
    std::optional<std::string> rootStyle = std::nullopt;
    std::optional<std::string> edits = std::nullopt;
    std::vector<std::string> ids = {};
    std::optional<std::string> scope = std::nullopt;

    friend bool operator==(const DesignHistoryState&, const DesignHistoryState&) = default;
};

struct DesignHistoryTransaction {
    DesignHistoryState before;
    DesignHistoryState after;
    std::string name;
};

// What the inspector and layers panel show of the selected item's page
// editor. The store writes it; the panels read it.
struct DesignEditorSession {
    // The item whose page editor this describes.
    std::optional<Uuid> itemID;
    std::optional<DesignEditorSnapshot> snapshot;
    std::optional<Uuid> hoveredItemID;
    std::optional<std::string> hoveredLayerID;
    // The last editor error shown to the person.
    std::optional<std::string> error;
};

} // namespace morvex
