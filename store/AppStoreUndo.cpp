#include "document/CanvasNodeAccessors.h"
#include "store/AppStore.h"

#include <algorithm>

namespace morvex {

bool AppStore::acceptsEdits() const {
    // A file being read will replace the content: an edit now would be lost.
    return m_model.fileSync().acceptsEdits() && !m_model.isOpening();
}

void AppStore::editCanvas(std::string_view name, const std::function<void()>& change) {
    // The file on disk is in question: an edit now could be lost or overwrite it.
    if (!acceptsEdits()) return;
    auto before = m_model.snapshot();
    ++m_editDepth;
    {
        ChangeBatch batch(m_model);
        change();
    }
    --m_editDepth;
    // An inner edit registering its own step would let undo stop halfway
    // through the outer one, in a state the document never had.
    if (m_editDepth > 0) return;
    // The scrub's end registers one step for everything done meanwhile.
    if (m_inspectorScrubBefore) return;
    registerCanvasEdit(before, name);
}

void AppStore::registerCanvasEdit(const CanvasEditSnapshot& before, std::string_view name) {
    if (before == m_model.snapshot()) return;
    m_model.commitCanvasEdit();
    registerHistoryUndo(
        name, [before, name = std::string(name)](AppStore& store) { store.restoreCanvas(before, name); });
}

void AppStore::registerHistoryUndo(std::string_view name, std::function<void(AppStore&)> action) {
    std::weak_ptr<AppStore> weak = weak_from_this();
    m_history.registerUndo(std::string(name), [weak, action = std::move(action)] {
        if (auto self = weak.lock()) action(*self);
    });
    setHistoryRevision(m_historyRevision + 1);
}

void AppStore::restoreCanvas(const CanvasEditSnapshot& snapshot, const std::string& name) {
    auto current = m_model.snapshot();
    m_model.restoreSnapshot(snapshot);
    rematerializeDesignPages();
    if (current == m_model.snapshot()) return;
    m_model.commitCanvasEdit();
    registerHistoryUndo(name, [current, name](AppStore& store) { store.restoreCanvas(current, name); });
}

void AppStore::recordDesignHistory(const Uuid& itemID, const DesignHistoryTransaction& transaction) {
    auto items = m_model.items();
    if (std::none_of(items.begin(), items.end(), [&](const CanvasNode& item) { return item.id == itemID; }))
        return;
    if (transaction.before == transaction.after) return;
    registerDesignHistory(itemID, transaction.before, transaction.after, transaction.name);
}

void AppStore::registerDesignHistory(const Uuid& itemID, DesignHistoryState state, DesignHistoryState inverse,
                                     std::string_view name) {
    registerHistoryUndo(name, [itemID, state = std::move(state), inverse = std::move(inverse),
                               name = std::string(name)](AppStore& store) {
        store.restoreDesign(itemID, state, inverse, name);
    });
}

void AppStore::restoreDesign(const Uuid& itemID, const DesignHistoryState& state,
                             const DesignHistoryState& inverse, const std::string& name) {
    auto items = m_model.items();
    auto item =
        std::find_if(items.begin(), items.end(), [&](const CanvasNode& node) { return node.id == itemID; });
    // The step is consumed: there is nothing left to put back.
    if (item == items.end()) return;
    m_canvasView.restoreDesignHistory(itemID, state);
    {
        ChangeBatch batch(m_model);
        if (state.edits)
            m_model.updateDesignEdits(itemID, *state.edits);
        else if (state.documentHTML && htmlContent(*item))
            m_model.updateHTMLContent(itemID,
                                      [&](HTMLArtboardContent& html) { html.html = *state.documentHTML; });
    }
    m_canvasView.select(itemID, true);
    registerDesignHistory(itemID, inverse, state, name);
}

void AppStore::beginInspectorScrub() {
    if (m_inspectorScrubBefore) return;
    m_inspectorScrubBefore = m_model.snapshot();
    sendDesignEditorCommand("beginScrub");
}

void AppStore::endInspectorScrub() {
    if (!m_inspectorScrubBefore) return;
    auto before = std::move(*m_inspectorScrubBefore);
    m_inspectorScrubBefore.reset();
    sendDesignEditorCommand("endScrub");
    // A scrub on a page's own property is the page editor's step, which
    // "endScrub" just closed; the canvas needs one only when a frame moved.
    auto selected = selectedItem();
    if (selected && contentKind(selected->content) != CanvasNode::ContentKind::webpage &&
        currentPageFramesMatch(before.nodes))
        return;
    registerCanvasEdit(before, kScrubUndoName);
}

bool AppStore::currentPageFramesMatch(const std::vector<CanvasNode>& before) const {
    // `before` holds every page's items; only the current page's line up with items().
    std::vector<const CanvasNode*> beforeOnPage;
    for (const auto& node : before)
        if (m_model.resolvedPageID(node) == m_model.selectedPageID()) beforeOnPage.push_back(&node);
    auto now = m_model.items();
    if (beforeOnPage.size() != now.size()) return false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const auto& old = *beforeOnPage[i];
        if (old.x != now[i].x || old.y != now[i].y || old.width != now[i].width ||
            old.height != now[i].height)
            return false;
    }
    return true;
}

void AppStore::undo() {
    undoOrRedo(false);
}

void AppStore::redo() {
    undoOrRedo(true);
}

void AppStore::undoOrRedo(bool redo) {
    if (!acceptsEdits()) return;
    const auto& session = m_designEditorSession;
    // While a page editor edits text, undo belongs to that text.
    if (session.itemID() == m_selectedItemID && session.snapshot() && session.snapshot()->editingText) {
        sendDesignEditorCommand(redo ? "redo" : "undo");
        return;
    }
    // A shared document's history lives with its replica, not in this tab.
    if (m_model.workspaceReference()) {
        if (auto* documents = workspaceDocuments()) documents->undo(redo);
        return;
    }
    if (redo)
        m_history.redo();
    else
        m_history.undo();
    setHistoryRevision(m_historyRevision + 1);
}

bool AppStore::canUndo() const {
    return acceptsEdits() && m_history.canUndo();
}

bool AppStore::canRedo() const {
    return acceptsEdits() && m_history.canRedo();
}

void AppStore::setHistoryRevision(long long revision) {
    m_historyRevision = revision;
    publish(Published::historyRevision);
    // The undo manager's own answers, so a page editor's buttons follow the
    // history even while the file sync refuses edits.
    m_designEditorSession.refreshHistory(m_history.canUndo(), m_history.canRedo());
}

void AppStore::sendDesignEditorCommand(std::string_view action, const StringMap& values) {
    if (!acceptsEdits() || !m_selectedItemID) return;
    // A web page has no page editor.
    if (auto selected = selectedItem();
        selected && contentKind(selected->content) == CanvasNode::ContentKind::webpage)
        return;
    m_canvasView.sendDesignEditorCommand(*m_selectedItemID, action, values);
}

} // namespace morvex
