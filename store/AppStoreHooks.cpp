#include "store/AppStore.h"

namespace morvex {

void AppStore::installCanvasViewHooks() {
    std::weak_ptr<AppStore> weak = weak_from_this();
    auto& hooks = m_canvasView.hooks;
    hooks.onSelectionChange = [weak](const std::optional<Uuid>& id) {
        if (auto self = weak.lock()) self->handleSelectionChange(id);
    };
    hooks.onDesignEditorSnapshot = [weak](const Uuid& itemID, const DesignEditorSnapshot& snapshot) {
        if (auto self = weak.lock()) self->handleDesignEditorSnapshot(itemID, snapshot);
    };
    hooks.onDesignHistoryTransaction = [weak](const Uuid& itemID,
                                              const DesignHistoryTransaction& transaction) {
        if (auto self = weak.lock()) self->recordDesignHistory(itemID, transaction);
    };
    hooks.onDesignHistoryRequest = [weak](const std::string& action) {
        auto self = weak.lock();
        if (!self) return;
        if (action == "undo")
            self->undo();
        else
            self->redo();
    };
    hooks.onCommentModeChange = [weak](bool on) {
        if (auto self = weak.lock()) self->handleCommentModeChange(on);
    };
    hooks.onToolChange = [weak](CanvasTool tool) {
        if (auto self = weak.lock()) self->setActiveTool(tool);
    };
    hooks.onDocumentEdit = [weak](const CanvasEditSnapshot& before, const std::string& name) {
        if (auto self = weak.lock()) self->registerCanvasEdit(before, name);
    };
    hooks.designPageIsReady = [weak](const LiveDesignPageContent&) {
        auto self = weak.lock();
        return self && self->isDesignPreviewRegistered();
    };
}

void AppStore::handleSelectionChange(const std::optional<Uuid>& id) {
    auto selection = m_canvasView.selectedNodeIDs();
    if (m_selectedItemID == id && m_publishedCanvasSelection == selection) return;
    m_publishedCanvasSelection = std::move(selection);
    m_publishedCanvasViewport.reset();
    if (id)
        for (const auto& item : m_model.items())
            if (item.id == *id) {
                m_publishedCanvasViewport = CanvasSize{item.width, item.height};
                break;
            }
    setSelectedItemID(id);
}

void AppStore::handleDesignEditorSnapshot(const Uuid& itemID, const DesignEditorSnapshot& snapshot) {
    if (m_selectedItemID != itemID) return;
    // The panels show what this tab's history can do, not what the page's can.
    auto shown = snapshot;
    shown.canUndo = canUndo();
    shown.canRedo = canRedo();
    m_designEditorSession.itemID = itemID;
    m_designEditorSession.snapshot = std::move(shown);
    m_designEditorSession.error.reset();
    publish(Published::designEditorSession);
    m_canvasView.acceptEditorTool(snapshot.tool);
}

void AppStore::handleCommentModeChange(bool on) {
    if (on)
        setActiveTool(CanvasTool::comment);
    else if (m_activeTool == CanvasTool::comment)
        setActiveTool(CanvasTool::select);
}

} // namespace morvex
