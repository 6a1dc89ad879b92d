/*
 * Moves the canvas camera and brings the mounted views after it. Scrolling, zooming, fitting,
 * revealing, focusing and the keyboard shortcuts each work out a camera and pass it to setCamera,
 * which turns away unusable values. setCamera moves no view by itself, so its callers follow it
 * with a reload or with updateWorkspaceCursors and syncArtboardFrames. Zooming and panning pass
 * true to that sync and are measured; the single jumps pass false.
 */
#include "canvas/AdjacentFrame.h"
#include "canvas/CanvasViewCore.h"
#include "canvas/CanvasViewport.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"

#include <cmath>

namespace morvex {
namespace {

// The result follows the order of the ids and leaves out those without a frame, so it can be
// shorter than the list, or empty.
std::vector<CanvasRect> framesOf(const std::map<Uuid, CanvasRect>& frames, const std::vector<Uuid>& ids) {
    std::vector<CanvasRect> found;
    for (const auto& id : ids)
        if (auto frame = frames.find(id); frame != frames.end()) found.push_back(frame->second);
    return found;
}

} // namespace

CanvasRect CanvasViewCore::screenRect(const CanvasNode& item) const {
    return morvex::screenRect(item, m_camera, m_workspacePreviewFrames);
}

// A refused camera leaves the old one standing and the caller is not told; the layout that follows
// then simply uses the camera that was there.
void CanvasViewCore::setCamera(const CanvasCamera& camera) {
    // A camera fitted to an extent that overflowed would place every view at infinity or NaN.
    if (!camera.translation.isFinite() || !std::isfinite(camera.scale) || camera.scale <= 0) return;
    m_camera = camera;
}

void CanvasViewCore::zoom(double factor, CanvasPoint viewPoint) {
    m_performance.noteCameraInput(CanvasPerformance::CameraInput::zoom, now(), m_artboards.size());
    m_performance.measure("cameraZoom", [&] {
        setCamera(zoomedAbout(m_camera, factor, viewPoint));
        updateWorkspaceCursors(false);
        syncArtboardFrames(true);
    });
}

void CanvasViewCore::scrollWheel(const ScrollInput& scroll) {
    double unit = scroll.wheelSteps ? kWheelStepPoints : 1;
    // The original's deltas point the other way: positive when the content
    // should move down or right.
    double deltaX = -scroll.dx * unit;
    double deltaY = -scroll.dy * unit;
    if (scroll.modifiers.command) {
        // The exponential makes opposite scrolls cancel out: with a unit of 1, a dy of -10 gives a
        // factor of exp(0.1), about 1.105, and a dy of 10 gives about 0.905, its inverse.
        zoom(std::exp(deltaY * 0.01), scroll.location);
        return;
    }
    m_performance.noteCameraInput(CanvasPerformance::CameraInput::pan, now(), m_artboards.size());
    m_performance.measure("cameraPan", [&] {
        CanvasCamera moved = m_camera;
        moved.translation.x += deltaX;
        // The vertical sign is turned once more, unlike the horizontal one: with a unit of 1, dx =
        // 5 takes 5 off translation.x while dy = 5 adds 5 to translation.y.
        moved.translation.y -= deltaY;
        setCamera(moved);
        updateWorkspaceCursors(false);
        syncArtboardFrames(true);
    });
}

void CanvasViewCore::magnify(double factor, CanvasPoint viewPoint) {
    zoom(factor, viewPoint);
}

void CanvasViewCore::fitAll() {
    CanvasSize bounds = m_surface.boundsSize();
    // Without a real size there is nothing to fit into, so the wish is only noted. The negated
    // form of the test also catches a NaN size.
    if (!(bounds.width > 1 && bounds.height > 1)) {
        m_pendingFitAll = true;
        return;
    }
    m_pendingFitAll = false;
    // Read where they lie: a map of a large page's frames by id cost the
    // opening of a file a good part of its turn.
    std::vector<CanvasRect> frames;
    for (const auto& item : m_model.selectedItems())
        frames.push_back({item.x, item.y, item.width, item.height});
    // Fitted between the side panels, which float over the canvas: fitting
    // the whole view would put items under them.
    CanvasRect viewport = visibleViewport();
    // Only the size of the free area is passed in, so its corner has to be added afterwards: an
    // area that starts at x = 240 moves the translation by 240. Without this the fit would be
    // centred as if the area began at the view's origin.
    CanvasCamera camera = fitAllCamera(frames, {viewport.width, viewport.height});
    camera.translation.x += viewport.x;
    camera.translation.y += viewport.y;
    // Fitted as it already is (a file opened again, say), the view has
    // nothing new to show; the page itself reloads on a change of its own.
    if (camera == m_camera) return;
    setCamera(camera);
    reload();
}

void CanvasViewCore::revealItems(const std::vector<Uuid>& ids, double leftInset, double rightInset) {
    auto camera =
        revealCamera(framesOf(m_model.resolvedFrames(), ids), m_surface.boundsSize(), leftInset, rightInset);
    if (!camera) return;
    setCamera(*camera);
    reload();
}

void CanvasViewCore::focusPerformanceFrame(const Uuid& id, double zoom) {
    auto item = pageItem(id);
    if (!item) return;
    setCamera(focusCamera({item->x, item->y, item->width, item->height}, zoom, visibleViewport()));
    updateWorkspaceCursors(false);
    syncArtboardFrames(false);
}

std::shared_ptr<CanvasFrameView> CanvasViewCore::performanceFrame(const Uuid& id) const {
    auto found = m_artboards.find(id);
    return found == m_artboards.end() ? nullptr : found->second;
}

void CanvasViewCore::centerSelectionAtActualSize() {
    CanvasRect viewport = visibleViewport();
    std::vector<Uuid> selected(m_selectedNodeIDs.begin(), m_selectedNodeIDs.end());
    CanvasPoint centre;
    // The centre is in world coordinates: a union at x = 100 with a width of 300 gives 250. With
    // no selection, or none that has a frame, the world point now in the middle of the visible
    // area is used, so the change of scale happens around what is on view.
    if (auto all = unionOf(framesOf(m_model.resolvedFrames(), selected)))
        centre = {all->x + all->width * 0.5, all->y + all->height * 0.5};
    else
        centre = m_camera.toWorld({viewport.x + viewport.width * 0.5, viewport.y + viewport.height * 0.5});
    setCamera(actualSizeCamera(centre, viewport));
    updateWorkspaceCursors(false);
    syncArtboardFrames(false);
}

std::optional<CanvasNode> CanvasViewCore::adjacentFrame(const Uuid& id, bool right) const {
    return morvex::adjacentFrame(*pageItems(), m_model.resolvedFrames(), id, right);
}

// Returns true when the key is used up and false when it is left for others. Only command on its
// own counts; one more modifier lets the key pass.
bool CanvasViewCore::handleViewportShortcut(const KeyInput& key) {
    const KeyModifiers& held = key.modifiers;
    if (!held.command || held.shift || held.control || held.option) return false;
    if (key.characters == "0") {
        fitAll();
        return true;
    }
    if (key.characters == "1") {
        centerSelectionAtActualSize();
        return true;
    }
    if (key.code != KeyCode::leftArrow && key.code != KeyCode::rightArrow) return false;
    if (m_selectedNodeIDs.size() != 1 || !m_selectedID) return false;
    auto selected = pageItem(*m_selectedID);
    if (!selected || !isFrame(*selected)) return false;
    // While something is selected inside the frame's page, the arrows are not taken here.
    if (auto mounted = m_artboards.find(*m_selectedID); mounted != m_artboards.end())
        if (auto* bridge = mounted->second->designEditorBridge(); bridge && bridge->hasSelection())
            return false;
    auto target = adjacentFrame(*m_selectedID, key.code == KeyCode::rightArrow);
    // With no neighbour on that side the key still counts as used, so at the end of a row it does
    // not go on to mean something else.
    if (!target) return true;
    auto frames = m_model.resolvedFrames();
    auto frame = frames.find(target->id);
    if (frame == frames.end()) return true;
    selectFrame(target->id);
    setCamera(centredCamera(m_camera, frame->second, visibleViewport()));
    updateWorkspaceCursors(false);
    syncArtboardFrames(false);
    return true;
}

} // namespace morvex
