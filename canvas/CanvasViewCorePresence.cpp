// Collaborators on the canvas: their pointers and outlines placed for the
// camera, the glide toward a followed person's view, and the local gesture a
// collaborator's hold refuses.
#include "canvas/CanvasViewCore.h"
#include "canvas/RemoteCursorPlacement.h"

namespace morvex {

namespace {

// About one glide step per displayed frame.
constexpr std::chrono::milliseconds kFollowStepInterval{16};

} // namespace

void CanvasViewCore::updateWorkspaceCursors(bool animated) {
    // A change of this canvas's own camera or layout moves what the others see of it.
    if (!animated && presenceHooks.onWorkspacePresenceChange) presenceHooks.onWorkspacePresenceChange();
    m_surface.showRemotePresence(placeRemoteCursors(m_workspaceCursors, m_camera, m_surface.boundsSize()),
                                 placeRemoteOutlines(m_workspaceSelections, m_camera), animated);
}

std::optional<CanvasInteraction> CanvasViewCore::workspaceEditingInteraction() const {
    if (m_workspaceInteraction) return m_workspaceInteraction;
    for (const auto& id : m_selectedNodeIDs) {
        auto mounted = m_artboards.find(id);
        if (mounted == m_artboards.end()) continue;
        auto* bridge = mounted->second->designEditorBridge();
        if (bridge && bridge->isEditingText())
            return CanvasInteraction{id, CanvasInteraction::Kind::edit, {}};
    }
    return std::nullopt;
}

void CanvasViewCore::applyWorkspacePreviews(std::map<Uuid, CanvasRect> previews) {
    std::erase_if(previews, [&](const auto& entry) {
        auto mounted = m_artboards.find(entry.first);
        return !isFinite(entry.second) ||
               (mounted != m_artboards.end() && mounted->second->isMovingOrResizing());
    });
    // A collaborator's frame in progress is held where the item's own would be.
    for (auto& [id, frame] : previews)
        frame = drawableFrame(frame);
    if (previews == m_workspacePreviewFrames) return;
    bool resized = false;
    for (const auto& item : m_model.selectedItems()) {
        auto before = m_workspacePreviewFrames.find(item.id);
        auto after = previews.find(item.id);
        if (before == m_workspacePreviewFrames.end() && after == previews.end()) continue;
        auto sizeOf = [&](auto found, const auto& map) {
            return found == map.end() ? CanvasSize{item.width, item.height}
                                      : CanvasSize{found->second.width, found->second.height};
        };
        if (sizeOf(before, m_workspacePreviewFrames) != sizeOf(after, previews)) resized = true;
    }
    m_workspacePreviewFrames = std::move(previews);
    // A size change lays the item's page out again; a move only places views.
    if (resized)
        reload();
    else
        syncArtboardFrames(false);
    m_surface.setNeedsDisplay(std::nullopt);
}

bool CanvasViewCore::isPointerInside() const {
    auto pointer = m_surface.currentPointerLocation();
    CanvasSize bounds = m_surface.boundsSize();
    return pointer && pointer->x >= 0 && pointer->y >= 0 && pointer->x < bounds.width &&
           pointer->y < bounds.height;
}

void CanvasViewCore::cancelWorkspaceInteraction(const Uuid& id) {
    auto mounted = m_artboards.find(id);
    if (mounted != m_artboards.end()) mounted->second->cancelMoveGesture();
}

void CanvasViewCore::revealWorkspacePeer(CanvasPoint point, const std::optional<CanvasRect>& viewport,
                                         bool animated) {
    CanvasRect visible = visibleViewport();
    if (visible.width <= 0 || visible.height <= 0) return;
    auto target = followCamera(m_camera, visible, point, viewport);
    if (!target) return;
    if (animated && !m_surface.reducesMotion()) {
        // A running glide simply heads for the newest target.
        m_workspaceFollowTarget = target;
        if (!m_workspaceFollowTask.isActive()) {
            std::weak_ptr<CanvasViewCore> weak = weak_from_this();
            m_workspaceFollowTask = m_queue.every(kFollowStepInterval, [weak] {
                if (auto self = weak.lock()) self->followWorkspacePeerStep();
            });
        }
        return;
    }
    stopWorkspaceFollowing();
    setCamera(*target);
    updateWorkspaceCursors(false);
    syncArtboardFrames(false);
}

void CanvasViewCore::followWorkspacePeerStep() {
    if (!m_workspaceFollowTarget) {
        m_workspaceFollowTask.cancel();
        return;
    }
    auto step = followStep(m_camera, *m_workspaceFollowTarget);
    setCamera(step.camera);
    if (step.arrived) stopWorkspaceFollowing();
    updateWorkspaceCursors(false);
    // Web views wait while the camera still moves; the last step places them for good.
    syncArtboardFrames(!step.arrived);
}

void CanvasViewCore::stopWorkspaceFollowing() {
    m_workspaceFollowTask.cancel();
    m_workspaceFollowTarget.reset();
}

} // namespace morvex
