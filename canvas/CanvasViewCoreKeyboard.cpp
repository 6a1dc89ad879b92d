#include "canvas/CanvasViewCore.h"
#include "document/CanvasModel.h"
#include "document/DocumentFileSync.h"

namespace morvex {

namespace {

constexpr double kNudge = 1;
constexpr double kShiftNudge = 10;

bool isArrow(KeyCode code) {
    return code == KeyCode::leftArrow || code == KeyCode::rightArrow || code == KeyCode::upArrow ||
           code == KeyCode::downArrow;
}

bool hasNoModifier(const KeyModifiers& modifiers) {
    return !modifiers.shift && !modifiers.control && !modifiers.option && !modifiers.command;
}

} // namespace

bool CanvasViewCore::keyDown(const KeyInput& key) {
    if (!m_model.fileSync().acceptsEdits()) return false;
    if (m_playingItemID) {
        handlePlayShortcut(key);
        return true;
    }
    if (handleViewportShortcut(key)) return true;
    if (key.code == KeyCode::tab && hasNoModifier(key.modifiers) && m_selectedNodeIDs.empty() &&
        !m_selectedID && m_hooks.onCanvasCommand && m_hooks.onCanvasCommand("toggleSidebars"))
        return true;
    if (key.code == KeyCode::escape) {
        select(std::nullopt, true);
        return true;
    }
    if (isArrow(key.code) && !m_selectedNodeIDs.empty()) {
        CanvasEditSnapshot before = m_model.snapshot();
        double step = key.modifiers.shift ? kShiftNudge : kNudge;
        // Canvas y grows upward.
        double dx = key.code == KeyCode::leftArrow ? -step : key.code == KeyCode::rightArrow ? step : 0;
        double dy = key.code == KeyCode::downArrow ? -step : key.code == KeyCode::upArrow ? step : 0;
        auto frames = m_model.resolvedFrames();
        for (const auto& id : m_selectedNodeIDs)
            if (auto frame = frames.find(id); frame != frames.end())
                m_model.setNodeWorldFrame(id, {frame->second.x + dx, frame->second.y + dy,
                                               frame->second.width, frame->second.height});
        if (m_hooks.onDocumentEdit) m_hooks.onDocumentEdit(before, "Nudge objects");
        return true;
    }
    if (key.code == KeyCode::deleteBackward || key.code == KeyCode::deleteForward) {
        if (!m_selectedNodeIDs.empty() && m_hooks.onCanvasCommand) m_hooks.onCanvasCommand("delete");
        return true;
    }
    return false;
}

} // namespace morvex
