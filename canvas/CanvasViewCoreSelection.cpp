/*
 * Applies changes of selection, tool and comment mode, and passes them on to the mounted views,
 * their page editors and the hooks. m_selectedNodeIDs holds the whole selection and m_selectedID
 * one primary item out of it, or nothing; both are set before reload(), whose pass reads them to
 * decide what stays live. The comment tool and comment mode are tied: setTool() enters or leaves
 * the mode, and leaving it by itself turns the comment tool back to select.
 */
#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"

namespace morvex {

void CanvasViewCore::select(const std::optional<Uuid>& id, bool focusCanvas) {
    if (focusCanvas) m_surface.focusCanvas();
    // Playing ends when another item, or nothing, is selected; selecting the playing item again
    // lets it go on.
    if (m_playingItemID && m_playingItemID != id) setPlayingItem(std::nullopt);
    // Stamps the item being left, so a pass can rank it among the recently used components it
    // keeps live.
    if (m_selectedID) m_componentLastUsed[*m_selectedID] = now();
    m_selectedID = id;
    m_selectedNodeIDs.clear();
    if (id) m_selectedNodeIDs.insert(*id);
    if (presenceHooks.onWorkspacePresenceChange) presenceHooks.onWorkspacePresenceChange();
    // The new item may have to go from still to live and the old one back, which a pass settles;
    // with no stills that pass is skipped.
    if (!m_thumbnails.empty()) {
        scheduleComponentDetailRefresh(true);
        reload();
    }
    if (onSelectionSetChange) onSelectionSetChange(m_selectedNodeIDs);
    // Comes after the reload, so a view mounted by it gets its selected state too.
    for (auto& [itemID, view] : m_artboards)
        if (view->isSelected() != (itemID == id)) view->setSelected(itemID == id);
    if (m_hooks.onSelectionChange) m_hooks.onSelectionChange(id);
}

// The command follows select() because the reload there may be what mounts the frame; with no
// mounted editor it is dropped.
void CanvasViewCore::selectFrame(const Uuid& id) {
    select(id, true);
    auto item = pageItem(id);
    bool looseLayer = item && item->isLooseLayer();
    sendDesignEditorCommand(id, looseLayer ? "selectFirst" : "clear", {});
}

// Ids that are not on the page are dropped, and the last selected item in page order becomes the
// primary one: for a page A, B, C and ids A, B, X, the set is A, B and the primary is B.
void CanvasViewCore::setCanvasSelection(const std::set<Uuid>& ids) {
    std::shared_ptr<const std::vector<CanvasNode>> page = pageItems();
    const std::vector<CanvasNode>& items = *page;
    m_selectedNodeIDs.clear();
    for (const auto& item : items)
        if (ids.contains(item.id)) m_selectedNodeIDs.insert(item.id);
    if (presenceHooks.onWorkspacePresenceChange) presenceHooks.onWorkspacePresenceChange();
    m_selectedID.reset();
    for (auto item = items.rbegin(); item != items.rend(); ++item)
        if (m_selectedNodeIDs.contains(item->id)) {
            m_selectedID = item->id;
            break;
        }
    if (!m_thumbnails.empty()) {
        scheduleComponentDetailRefresh(true);
        reload();
    }
    for (auto& [itemID, view] : m_artboards)
        view->setSelected(m_selectedNodeIDs.contains(itemID));
    if (m_hooks.onSelectionChange) m_hooks.onSelectionChange(m_selectedID);
    if (onSelectionSetChange) onSelectionSetChange(m_selectedNodeIDs);
}

// Takes over a tool chosen inside a page editor. Unlike setTool(), it sends nothing to the bridges
// and leaves comment mode, hand mode and the cursor alone.
void CanvasViewCore::acceptEditorTool(std::string_view tool) {
    std::optional<CanvasTool> mapped = canvasToolFromPageEditorTool(tool);
    if (!mapped || *mapped == m_activeTool) return;
    m_activeTool = *mapped;
    if (m_hooks.onToolChange) m_hooks.onToolChange(*mapped);
}

void CanvasViewCore::setTool(CanvasTool tool) {
    // Set before exitCommentMode(), which would otherwise still see the comment tool and turn it
    // into select.
    m_activeTool = tool;
    m_handMode = false;
    if (tool == CanvasTool::comment)
        enterCommentMode();
    else
        exitCommentMode();
    std::string_view editorTool = pageEditorToolName(tool);
    for (auto& [itemID, view] : m_artboards) {
        auto* bridge = view->designEditorBridge();
        // The bridge tells its page only when the tool differs from the last one sent.
        if (bridge && bridge->selectedTool() != editorTool) bridge->setTool(editorTool);
    }
    if (m_hooks.onToolChange) m_hooks.onToolChange(tool);
    // Has to come last, as exitCommentMode() may just have shown the arrow.
    showCursor(tool == CanvasTool::text                                 ? CanvasCursor::textBeam
               : tool == CanvasTool::frame || tool == CanvasTool::shape ? CanvasCursor::crosshair
               : tool == CanvasTool::comment                            ? CanvasCursor::comment
                                                                        : CanvasCursor::arrow);
}

// The comment cursor is the canvas widget's cursor, which GTK shows only
// where no side panel, text or button shows its own, so it needs no
// tracking of the pointer here; voice comments live in the widget.
void CanvasViewCore::enterCommentMode() {
    m_commentMode = true;
    // The comment bubble replaces a crosshair or resize cursor, which must
    // not hand the arrow back over it later.
    m_resizeCursorIsActive = false;
    for (auto& [itemID, view] : m_artboards)
        if (!view->commentMode()) view->setCommentMode(true);
    if (m_hooks.onCommentModeChange) m_hooks.onCommentModeChange(true);
}

void CanvasViewCore::exitCommentMode() {
    if (m_commentMode) showCursor(CanvasCursor::arrow);
    m_commentMode = false;
    // Left without a tool change (Escape): the tool follows.
    if (m_activeTool == CanvasTool::comment) m_activeTool = CanvasTool::select;
    for (auto& [itemID, view] : m_artboards)
        if (view->commentMode()) view->setCommentMode(false);
    // setTool() comes here for each tool but comment, so both callbacks also run when the mode was
    // already off.
    if (m_hooks.onCommentModeChange) m_hooks.onCommentModeChange(false);
    if (onCommentModeExit) onCommentModeExit();
}

void CanvasViewCore::showCursor(std::string_view name) {
    if (onCursorChange) onCursorChange(name);
}

void CanvasViewCore::sendDesignEditorCommand(const Uuid& itemID, std::string_view action,
                                             const StringMap& values) {
    // A playing item shows its page to interact with, not to edit.
    if (m_playingItemID == itemID) return;
    auto mounted = m_artboards.find(itemID);
    if (mounted == m_artboards.end()) return;
    if (auto* bridge = mounted->second->designEditorBridge()) bridge->command(action, values);
}

void CanvasViewCore::restoreDesignHistory(const Uuid& itemID, const DesignHistoryState& state) {
    auto mounted = m_artboards.find(itemID);
    if (mounted == m_artboards.end()) return;
    if (auto* bridge = mounted->second->designEditorBridge()) bridge->restoreHistory(state);
}

} // namespace morvex
