/*
 * Connects the canvas view's design editor callbacks to the store's editor session and undo
 * history. Snapshots and errors reach the session only for the selected item, while hover is
 * passed on for whichever item it names. Each change of a session field is published as a change
 * of the store.
 */
#include "store/AppStore.h"

namespace morvex {

// The store must already be owned by a shared_ptr when this runs; otherwise the weak pointer is
// empty and the hooks do nothing.
void AppStore::installDesignEditorHooks() {
    // Views observe the store as a whole; the session's field changes reach them that way too.
    m_designEditorSessionSubscription = m_designEditorSession.observe(
        [this](DesignEditorSession::Field) { publish(Published::designEditorSession); });
    std::weak_ptr<AppStore> weak = weak_from_this();
    auto& hooks = m_canvasView.hooks;
    hooks.onDesignEditorSnapshot = [weak](const Uuid& itemID, const DesignEditorSnapshot& snapshot) {
        if (auto self = weak.lock()) self->handleDesignEditorSnapshot(itemID, snapshot);
    };
    hooks.onDesignEditorError = [weak](const Uuid& itemID, const std::string& message) {
        if (auto self = weak.lock()) self->handleDesignEditorError(itemID, message);
    };
    hooks.onLayerHover = [weak](const std::optional<Uuid>& itemID,
                                const std::optional<std::string>& layerID) {
        if (auto self = weak.lock()) self->handleLayerHover(itemID, layerID);
    };
    hooks.onLayerTransferComplete = [weak] {
        if (auto self = weak.lock()) self->m_designEditorSession.setSnapshot(std::nullopt);
    };
    hooks.onDesignHistoryTransaction = [weak](const Uuid& itemID,
                                              const DesignHistoryTransaction& transaction) {
        if (auto self = weak.lock()) self->recordDesignHistory(itemID, transaction);
    };
    hooks.onDesignHistoryRequest = [weak](const std::string& action) {
        auto self = weak.lock();
        if (!self) return;
        // Anything other than "undo" counts as redo, so a new action name needs its own branch
        // here.
        if (action == "undo")
            self->undo();
        else
            self->redo();
    };
}

void AppStore::handleDesignEditorSnapshot(const Uuid& itemID, const DesignEditorSnapshot& snapshot) {
    // A snapshot from an item no longer selected would otherwise replace the one the panels are
    // showing.
    if (m_selectedItemID != itemID) return;
    // The panels offer what this tab's history can do, not what the page's can.
    auto shown = snapshot;
    // For example, a page with nothing of its own to undo still shows undo as available while the
    // tab's history has a step.
    shown.canUndo = canUndo();
    shown.canRedo = canRedo();
    m_designEditorSession.setItemID(itemID);
    m_designEditorSession.setSnapshot(std::move(shown));
    // A snapshot that arrives clears an earlier error, so the message lasts only until the editor
    // next reports its state.
    m_designEditorSession.setError(std::nullopt);
    m_canvasView.acceptEditorTool(snapshot.tool);
}

// Leaves the last snapshot in place, so the panels keep their content beside the error.
void AppStore::handleDesignEditorError(const Uuid& itemID, const std::string& message) {
    if (m_selectedItemID != itemID) return;
    m_designEditorSession.setError(message);
}

// Both values are set together, empty ones included, so leaving a layer clears the hover.
void AppStore::handleLayerHover(const std::optional<Uuid>& itemID,
                                const std::optional<std::string>& layerID) {
    m_designEditorSession.setHoveredItemID(itemID);
    m_designEditorSession.setHoveredLayerID(layerID);
}

} // namespace morvex
