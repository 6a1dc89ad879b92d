/*
 * Stands between the workspace controller and the canvas, converting each side's types for the
 * other. Local gestures travel outward: the constructor installs hooks in the view's core, and
 * these call the matching callbacks set on this object. Collaborators' state travels inward:
 * cursors and selections are turned into the canvas's drawing types and handed to the core, while
 * the originals are kept so the controller can read back what it last set. The other calls mostly
 * forward to the view or its core.
 */
#include "app/TabWorkspaceCanvas.h"

#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"

#include <algorithm>

namespace morvex {

TabWorkspaceCanvas::TabWorkspaceCanvas(CanvasView& view, std::function<bool()> isPresented,
                                       std::function<bool()> isWindowActive)
    : m_view(view), m_isPresented(std::move(isPresented)), m_isWindowActive(std::move(isWindowActive)) {
    // The canvas reports gestures to whatever hooks the controller installs here.
    m_view.core().presenceHooks = CanvasPresenceHooks{
        .onWorkspaceCursor =
            [this](const std::optional<CanvasPoint>& point) {
                // The callback is looked up when the hook fires, not when it is installed, so it
                // may be set, replaced or cleared at any time. The check is needed because calling
                // an empty std::function throws.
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
    // The hooks captured this, so they have to go before the object does; a gesture reported
    // afterwards would call through a dangling pointer.
    m_view.core().presenceHooks = {};
}

namespace {

std::optional<WorkspaceInteraction> workspaceInteractionOf(const std::optional<CanvasInteraction>& local) {
    if (!local) return std::nullopt;
    WorkspaceInteraction interaction{.id = local->id};
    // There is no default case, so a new kind of canvas gesture needs its own case here; without
    // one, interaction.kind keeps its initial value.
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

} // namespace

std::optional<WorkspaceInteraction> TabWorkspaceCanvas::workspaceInteraction() const {
    return workspaceInteractionOf(m_view.core().workspaceInteraction());
}

std::optional<WorkspaceInteraction> TabWorkspaceCanvas::workspaceEditingInteraction() const {
    return workspaceInteractionOf(m_view.core().workspaceEditingInteraction());
}

void TabWorkspaceCanvas::setWorkspaceEditOwners(std::map<Uuid, std::string> owners) {
    m_view.core().workspaceEditOwners() = std::move(owners);
}

void TabWorkspaceCanvas::applyWorkspacePreviews(const std::map<Uuid, CanvasRect>& previews) {
    m_view.core().applyWorkspacePreviews(previews);
}

void TabWorkspaceCanvas::reload() {
    m_view.reload();
}

void TabWorkspaceCanvas::updateWorkspaceCursors(bool animated) {
    m_view.core().updateWorkspaceCursors(animated);
}

void TabWorkspaceCanvas::setWorkspaceCursors(std::vector<WorkspaceCursor> cursors) {
    // The drawing copies are made while cursors still holds its elements, and the vector is moved
    // into m_cursors last. Moving it earlier would leave the loop nothing to read.
    std::vector<RemoteCursor> shown;
    for (const auto& cursor : cursors)
        shown.push_back(RemoteCursor{cursor.id, cursor.name, cursor.point, cursor.colorID});
    m_view.core().setWorkspaceCursors(std::move(shown));
    m_cursors = std::move(cursors);
}

void TabWorkspaceCanvas::setWorkspaceSelections(std::vector<WorkspaceSelection> selections) {
    std::vector<RemoteOutline> shown;
    for (const auto& selection : selections)
        shown.push_back(RemoteOutline{selection.id, selection.name, selection.colorID, selection.rect,
                                      selection.isEditing});
    m_view.core().setWorkspaceSelections(std::move(shown));
    m_selections = std::move(selections);
}

void TabWorkspaceCanvas::cancelWorkspaceInteraction(const Uuid& artboardID) {
    m_view.core().cancelWorkspaceInteraction(artboardID);
}

bool TabWorkspaceCanvas::isPointerInside() const {
    return m_view.core().isPointerInside();
}

void TabWorkspaceCanvas::stopWorkspaceFollowing() {
    m_view.core().stopWorkspaceFollowing();
}

std::set<Uuid> TabWorkspaceCanvas::selectedNodeIDs() const {
    return m_view.selectedNodeIDs();
}

CanvasRect TabWorkspaceCanvas::visibleCanvasRect() const {
    const auto& core = m_view.core();
    // Two opposite corners of the viewport are mapped to canvas coordinates, then put in order, so
    // the result never has a negative size whichever way the axes run. Corners mapped to (10, 40)
    // and (110, 20) give x 10, y 20, width 100, height 20. Two corners suffice only while the
    // camera does not rotate.
    auto viewport = core.visibleViewport();
    auto low = core.camera().toWorld({viewport.x, viewport.y});
    auto high = core.camera().toWorld({viewport.x + viewport.width, viewport.y + viewport.height});
    return {std::min(low.x, high.x), std::min(low.y, high.y), std::abs(high.x - low.x),
            std::abs(high.y - low.y)};
}

void TabWorkspaceCanvas::revealWorkspacePeer(CanvasPoint point, const std::optional<CanvasRect>& viewport,
                                             bool animated) {
    m_view.core().revealWorkspacePeer(point, viewport, animated);
}

} // namespace morvex
