/*
 * Turns presses, drags and releases on the canvas into panning, marquee selection, adding to the
 * selection or drawing a new item. A press stores the start of a gesture, drags read it, and the
 * release ends it; a drawn item lives only in the gesture until the release adds it to the model.
 * After that, queued checks keep the outline up until the new item's page is ready and, for a text
 * item, open its first text for editing.
 */
#include "canvas/CanvasMarquee.h"
#include "canvas/CanvasViewCore.h"
#include "canvas/ThumbnailLayout.h"
#include "document/CanvasModel.h"
#include "document/DocumentFileSync.h"

namespace morvex {
namespace {

// After a drawing the outline waits for the new item's page this long
// between checks, at most this many times (about 5 s), and lingers a frame
// or two once the page shows so the two never flicker apart.
constexpr std::chrono::milliseconds kDrawingFollowUpPause{20};
constexpr int kOutlineHandOffChecks = 250;
constexpr std::chrono::milliseconds kOutlineLinger{34};
// A new text item's first text becomes editable once its page editor is
// ready, if that happens within this many checks (about 2 s).
constexpr int kFirstTextEditChecks = 100;

constexpr std::string_view kCreateObjectUndoName = "Create object";

} // namespace

// Returns true when the canvas takes the press and false when it is left to the item view. Panning
// skips the item test, so a pan can start on top of an item.
bool CanvasViewCore::mouseDown(const PointerInput& pointer, bool onEmptyCanvas) {
    bool pans = m_handMode || m_spaceHeld;
    bool marksItems = m_activeTool == CanvasTool::select || m_activeTool == CanvasTool::comment;
    std::optional<Uuid> extension;
    if (!pans && !onEmptyCanvas) {
        // Shift-click on an item adds it to the selection instead of making
        // it the whole selection; any other press belongs to the item view.
        if (!pointer.modifiers.shift || !marksItems) return false;
        extension = itemAt(pointer.location);
        // A selected item keeps its Shift-presses: Shift-dragging its
        // handles resizes it keeping its proportions.
        if (!extension || m_selectedNodeIDs.contains(*extension)) return false;
    }
    // While the file is in question the canvas changes nothing; presses on
    // item views are theirs to refuse.
    if (!m_model.fileSync().acceptsEdits()) return !extension;
    m_surface.focusCanvas();
    if (pans) {
        m_panStart = PanStart{pointer.windowLocation, m_camera.translation};
        showCursor(CanvasCursor::closedHand);
        return true;
    }
    if (extension) {
        std::set<Uuid> extended = m_selectedNodeIDs;
        extended.insert(*extension);
        setCanvasSelection(extended);
        return true;
    }
    if (auto tool = canvasDrawingTool(m_activeTool)) {
        beginDrawing(pointer, *tool);
        return true;
    }
    // The marquee starts at zero size and grows only with drags, so a plain click just clears the
    // selection.
    select(std::nullopt, true);
    m_marqueeStart = pointer.location;
    m_marqueeFrame = CanvasRect{pointer.location.x, pointer.location.y, 0, 0};
    m_surface.setNeedsDisplay(std::nullopt);
    return true;
}

void CanvasViewCore::mouseDragged(const PointerInput& pointer) {
    if (m_drawGesture)
        continueDrawing(pointer);
    else if (m_marqueeStart)
        continueMarquee(pointer);
    else if (m_panStart)
        continuePan(pointer);
}

void CanvasViewCore::mouseUp(const PointerInput&) {
    if (m_drawGesture) finishDrawing();
    bool hadMarquee = m_marqueeStart.has_value();
    m_marqueeStart.reset();
    m_marqueeFrame.reset();
    m_panStart.reset();
    // Space may have been pressed or let go during the gesture, so the cursor follows the state at
    // the release, not at the press.
    showCursor(m_handMode || m_spaceHeld ? CanvasCursor::openHand : CanvasCursor::arrow);
    if (hadMarquee) m_surface.setNeedsDisplay(std::nullopt);
}

// A pan is not cancelled here and gives false. A cancelled drawing leaves nothing in the model,
// because its node was never added, and a later release finds no gesture to finish.
bool CanvasViewCore::cancelPointerGesture() {
    if (!m_drawGesture && !m_marqueeStart) return false;
    m_drawGesture.reset();
    m_marqueeStart.reset();
    m_marqueeFrame.reset();
    m_surface.setNeedsDisplay(std::nullopt);
    setTool(CanvasTool::select);
    select(std::nullopt, true);
    return true;
}

void CanvasViewCore::beginDrawing(const PointerInput& pointer, const CanvasDrawingTool& tool) {
    CanvasPoint start = m_camera.toWorld(pointer.location);
    // Taken before the item is added, so the edit reported at the end carries the document without
    // it.
    CanvasEditSnapshot before = m_model.snapshot();
    CanvasNode node = drawnItem(tool, start);
    select(std::nullopt, true);
    m_drawGesture = DrawGesture{start, std::move(before), std::move(node), tool};
    m_surface.setNeedsDisplay(std::nullopt);
}

void CanvasViewCore::continueDrawing(const PointerInput& pointer) {
    CanvasRect frame =
        drawnFrame(m_drawGesture->start, m_camera.toWorld(pointer.location), pointer.modifiers.shift);
    CanvasNode& node = m_drawGesture->node;
    node.x = frame.x;
    node.y = frame.y;
    node.width = frame.width;
    node.height = frame.height;
    m_surface.setNeedsDisplay(std::nullopt);
}

void CanvasViewCore::finishDrawing() {
    // Moving out of the optional leaves it engaged, so the reset is what ends the gesture. It
    // comes before the add, so code reached from there no longer sees a drawing in progress.
    DrawGesture gesture = std::move(*m_drawGesture);
    m_drawGesture.reset();
    // Without an id there is nothing to select, outline or undo, yet the tool still returns to
    // select below.
    std::optional<Uuid> id = m_model.add(gesture.node, false);
    if (id) {
        // The first text check stops unless the new item is the selected one, so this selection
        // has to come first.
        select(*id, true);
        m_handOffOutline = std::make_pair(*id, gesture.tool);
        checkOutlineHandOff(kOutlineHandOffChecks);
        if (m_hooks.onDocumentEdit)
            m_hooks.onDocumentEdit(gesture.before, std::string(kCreateObjectUndoName));
    }
    setTool(CanvasTool::select);
    if (id && gesture.tool.kind == HTMLFrameElement::Kind::text)
        checkFirstTextEdit(*id, kFirstTextEditChecks);
    m_surface.setNeedsDisplay(std::nullopt);
}

void CanvasViewCore::continueMarquee(const PointerInput& pointer) {
    CanvasRect marquee = marqueeRect(*m_marqueeStart, pointer.location);
    m_marqueeFrame = marquee;
    std::set<Uuid> touched;
    for (const auto& item : m_model.selectedItems())
        if (marqueeTouches(marquee, screenRect(item))) touched.insert(item.id);
    // The set is built anew on each drag, so items the marquee no longer touches leave the
    // selection when it shrinks.
    setCanvasSelection(touched);
    m_surface.setNeedsDisplay(std::nullopt);
}

void CanvasViewCore::continuePan(const PointerInput& pointer) {
    m_performance.noteCameraInput(CanvasPerformance::CameraInput::pan, now(), m_artboards.size());
    m_performance.measure("cameraPan", [&] {
        CanvasCamera moved = m_camera;
        // Measured from the press and not from the last event, so errors do not build up: with a
        // translation of 100 at the press, a pointer going from window x 40 to 65 gives 125,
        // whatever its path.
        moved.translation.x = m_panStart->translation.x + pointer.windowLocation.x - m_panStart->point.x;
        moved.translation.y = m_panStart->translation.y + pointer.windowLocation.y - m_panStart->point.y;
        setCamera(moved);
        updateWorkspaceCursors(false);
        m_performance.measure("syncArtboardFrames", [&] { syncArtboardFrames(true); });
    });
}

std::optional<Uuid> CanvasViewCore::itemAt(CanvasPoint viewPoint) const {
    std::shared_ptr<const std::vector<CanvasNode>> page = pageItems();
    const std::vector<CanvasNode>& items = *page;
    // Searched from the end, so where items overlap the later one in the page's list gets the hit.
    for (auto item = items.rbegin(); item != items.rend(); ++item)
        if (containsPoint(screenRect(*item), viewPoint)) return item->id;
    return std::nullopt;
}

CanvasRect CanvasViewCore::outlineFrame(const CanvasNode& node) const {
    CanvasRect frame = screenRect(node);
    // A frame's title strip lies above its content and is not drawn over.
    if (!node.canvasKind || node.canvasKind == HTMLCanvasKind::frame)
        frame.height = std::max(0.0, frame.height - kTitleHeightFallback);
    return frame;
}

// A drawing in progress wins over an outline waiting for its page. The waiting outline takes its
// frame from the item as it now stands, so it follows the item when it moves, and there is none
// once the item is gone.
std::optional<CanvasViewCore::DrawingOutline> CanvasViewCore::drawingOutline() const {
    if (m_drawGesture)
        return DrawingOutline{outlineFrame(m_drawGesture->node), m_drawGesture->tool.outlineFill};
    if (!m_handOffOutline) return std::nullopt;
    auto item = pageItem(m_handOffOutline->first);
    if (!item) return std::nullopt;
    return DrawingOutline{outlineFrame(*item), m_handOffOutline->second.outlineFill};
}

// The page editor's first report means the new item's content is drawn by
// the page and can be edited there.
bool CanvasViewCore::itemEditorIsReady(const Uuid& id) const {
    auto mounted = m_artboards.find(id);
    if (mounted == m_artboards.end()) return false;
    const DesignEditorBridge* bridge = mounted->second->designEditorBridge();
    return bridge && bridge->hasSnapshot();
}

bool CanvasViewCore::itemPageIsReady(const Uuid& id) const {
    if (!itemEditorIsReady(id)) return false;
    return !m_artboards.at(id)->resourceState().loadingCovered;
}

// Each call either ends the wait or queues one more check with a smaller count. Starting at 250,
// at most 249 pauses of 20 ms pass, 4.98 s plus any queue delay, before the outline goes even if
// the page never became ready.
void CanvasViewCore::checkOutlineHandOff(int checksLeft) {
    if (!m_handOffOutline) return;
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    auto removeOutline = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->m_handOffOutline.reset();
        self->m_surface.setNeedsDisplay(std::nullopt);
    };
    const Uuid id = m_handOffOutline->first;
    if (!pageItem(id) || checksLeft <= 1) {
        removeOutline();
        return;
    }
    if (itemPageIsReady(id)) {
        m_outlineHandOffTask = m_queue.postAfter(kOutlineLinger, removeOutline);
        return;
    }
    m_outlineHandOffTask = m_queue.postAfter(kDrawingFollowUpPause, [weak, checksLeft] {
        if (auto self = weak.lock()) self->checkOutlineHandOff(checksLeft - 1);
    });
}

// Selecting something else meanwhile ends the wait, so editing does not open on an item the user
// has left. Readiness is tested before the count, so the last check can still send the command.
void CanvasViewCore::checkFirstTextEdit(const Uuid& id, int checksLeft) {
    if (m_selectedID != id) return;
    if (itemEditorIsReady(id)) {
        sendDesignEditorCommand(id, "editFirstText", {});
        return;
    }
    if (checksLeft <= 1) return;
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    m_firstTextEditTask = m_queue.postAfter(kDrawingFollowUpPause, [weak, id, checksLeft] {
        if (auto self = weak.lock()) self->checkFirstTextEdit(id, checksLeft - 1);
    });
}

} // namespace morvex
