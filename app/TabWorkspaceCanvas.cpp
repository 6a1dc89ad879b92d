#include "app/TabWorkspaceCanvas.h"

#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"

#include <algorithm>

namespace morvex {

namespace {

// The camera of a person's view that another person reveals: their viewport
// fitted, else their pointer centred at the current scale.
constexpr double kMinimumRevealScale = 0.05;
constexpr double kMaximumRevealScale = 4;

} // namespace

TabWorkspaceCanvas::TabWorkspaceCanvas(CanvasView& view, std::function<bool()> isPresented,
                                       std::function<bool()> isWindowActive)
    : m_view(view), m_isPresented(std::move(isPresented)), m_isWindowActive(std::move(isWindowActive)) {
    // The canvas reports gestures to whatever hooks the controller installs here.
    m_view.core().presenceHooks = CanvasPresenceHooks{
        .onWorkspaceCursor =
            [this](const std::optional<CanvasPoint>& point) {
                if (onWorkspaceCursor) onWorkspaceCursor(point);
            },
        .onWorkspacePresenceChange =
            [this] {
                if (onWorkspacePresenceChange) onWorkspacePresenceChange();
            },
        .onWorkspaceManualNavigation =
            [this] {
                if (onWorkspaceManualNavigation) onWorkspaceManualNavigation();
            },
        .onWorkspaceInteractionBlocked =
            [this](const std::string& name) {
                if (onWorkspaceInteractionBlocked) onWorkspaceInteractionBlocked(name);
            },
    };
}

TabWorkspaceCanvas::~TabWorkspaceCanvas() {
    m_view.core().presenceHooks = {};
}

std::optional<WorkspaceInteraction> TabWorkspaceCanvas::workspaceInteraction() const {
    const auto& local = m_view.core().workspaceInteraction();
    if (!local) return std::nullopt;
    WorkspaceInteraction interaction{.id = local->id};
    switch (local->kind) {
    case CanvasInteraction::Kind::move:
        interaction.kind = WorkspaceInteractionKind::move;
        break;
    case CanvasInteraction::Kind::resize:
        interaction.kind = WorkspaceInteractionKind::resize;
        break;
    case CanvasInteraction::Kind::edit:
        interaction.kind = WorkspaceInteractionKind::edit;
        break;
    }
    if (local->frame)
        interaction.frame =
            WorkspaceRect{local->frame->x, local->frame->y, local->frame->width, local->frame->height};
    return interaction;
}

void TabWorkspaceCanvas::setWorkspaceEditOwners(std::map<Uuid, std::string> owners) {
    m_view.core().workspaceEditOwners() = std::move(owners);
}

void TabWorkspaceCanvas::applyWorkspacePreviews(const std::map<Uuid, CanvasRect>& previews) {
    auto& frames = m_view.core().workspacePreviewFrames();
    if (frames == previews) return;
    frames = previews;
    m_view.reload();
}

void TabWorkspaceCanvas::reload() {
    m_view.reload();
}

void TabWorkspaceCanvas::updateWorkspaceCursors(bool animated) {
    if (!animated && onWorkspacePresenceChange) onWorkspacePresenceChange();
}

std::set<Uuid> TabWorkspaceCanvas::selectedNodeIDs() const {
    return m_view.selectedNodeIDs();
}

CanvasRect TabWorkspaceCanvas::visibleCanvasRect() const {
    const auto& core = m_view.core();
    auto viewport = core.visibleViewport();
    auto low = core.camera().toWorld({viewport.x, viewport.y});
    auto high = core.camera().toWorld({viewport.x + viewport.width, viewport.y + viewport.height});
    return {std::min(low.x, high.x), std::min(low.y, high.y), std::abs(high.x - low.x),
            std::abs(high.y - low.y)};
}

void TabWorkspaceCanvas::revealWorkspacePeer(CanvasPoint point, const std::optional<CanvasRect>& viewport,
                                             bool) {
    auto& core = m_view.core();
    auto visible = core.visibleViewport();
    if (visible.width <= 0 || visible.height <= 0) return;
    CanvasCamera camera = core.camera();
    CanvasPoint centre = point;
    if (viewport && viewport->width > 0 && viewport->height > 0) {
        camera.scale =
            std::clamp(std::min(visible.width / viewport->width, visible.height / viewport->height),
                       kMinimumRevealScale, kMaximumRevealScale);
        centre = {viewport->x + viewport->width / 2, viewport->y + viewport->height / 2};
    }
    CanvasPoint middle{visible.x + visible.width / 2, visible.y + visible.height / 2};
    camera.translation = {middle.x - centre.x * camera.scale, middle.y - centre.y * camera.scale};
    core.setCamera(camera);
}

} // namespace morvex
