/*
 * Connects the design editor inside a page to the canvas. Reports from the page go to the hooks if
 * these are set, while content, size and camera changes go straight to the model or the camera.
 * Each callback holds only a weak reference to the core and does nothing once the core is gone. A
 * layer drag spans several callbacks: its beginning stores a snapshot of the document, and the
 * drop uses that snapshot up.
 */
#include "canvas/CanvasViewCore.h"
#include "canvas/LayerTransferGeometry.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"

#include <cmath>

namespace morvex {
namespace {

// Larger reports come from a page that measured something broken, not text.
constexpr double kLargestLooseTextSide = 100000;
// Re-measuring the same text wobbles by sub-pixels; that is no new size.
constexpr double kLooseTextSizeTolerance = 0.5;

// Both bounds are exclusive: 0 and 100000 are refused, as are NaN and infinity.
bool isAdoptableTextSide(double side) {
    return std::isfinite(side) && side > 0 && side < kLargestLooseTextSide;
}

} // namespace

void CanvasViewCore::installDesignEditorCallbacks(CanvasFrameView& view, const CanvasNode& node) {
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    auto& callbacks = view.callbacks;
    callbacks.onDesignEditorHover = [weak](const Uuid& id, const std::optional<std::string>& layerID) {
        auto self = weak.lock();
        // A page keeps reporting while the pointer crosses other items on its way out.
        if (!self || self->m_pointerHoveredItemID != id || !self->m_hooks.onLayerHover) return;
        self->m_hooks.onLayerHover(id, layerID);
    };
    callbacks.onDesignEditorSnapshot = [weak](const Uuid& id, const DesignEditorSnapshot& snapshot) {
        auto self = weak.lock();
        if (!self) return;
        // The size is adopted before the hook runs, so whoever listens to the hook finds the model
        // already up to date.
        self->adoptLooseTextSize(id, snapshot.looseTextSize);
        if (self->m_hooks.onDesignEditorSnapshot) self->m_hooks.onDesignEditorSnapshot(id, snapshot);
    };
    callbacks.onDesignEditorError = [weak](const Uuid& id, const std::string& message) {
        auto self = weak.lock();
        if (self && self->m_hooks.onDesignEditorError) self->m_hooks.onDesignEditorError(id, message);
    };
    callbacks.onDesignEditorActivate = [weak](const Uuid& id) {
        if (auto self = weak.lock()) self->select(id, false);
    };
    callbacks.onDesignEditorCommit = [weak](const Uuid& id, const std::string& html) {
        if (auto self = weak.lock()) self->commitPageHTML(id, html);
    };
    callbacks.onDesignEditorEdits = [weak](const Uuid& id, const std::string& edits) {
        if (auto self = weak.lock()) self->m_model.updateDesignEdits(id, edits);
    };
    callbacks.onDesignEditorPan = [weak](double dx, double dy) {
        if (auto self = weak.lock()) self->panFromPage(dx, dy);
    };

    // A view without a bridge keeps the callbacks set above and gets no history, command or layer
    // drag handling.
    auto* bridge = view.designEditorBridge();
    if (!bridge) return;
    // Copied by value because the bridge callbacks run long after this call, when the node
    // reference may be gone, and most of them receive no item id of their own.
    const Uuid id = node.id;
    bridge->onHistoryTransaction = [weak, id](const DesignHistoryTransaction& transaction) {
        auto self = weak.lock();
        if (self && self->m_hooks.onDesignHistoryTransaction)
            self->m_hooks.onDesignHistoryTransaction(id, transaction);
    };
    bridge->onHistoryRequest = [weak](const std::string& action) {
        auto self = weak.lock();
        if (self && self->m_hooks.onDesignHistoryRequest) self->m_hooks.onDesignHistoryRequest(action);
    };
    // A page only asks; the canvas runs a command only on the frame the
    // person has selected, so a page in the background can delete nothing.
    bridge->onDeleteFrame = [weak, id] {
        if (auto self = weak.lock()) self->runPageCanvasCommand(id, "delete");
    };
    bridge->onCanvasCommand = [weak, id](const std::string& command) {
        if (auto self = weak.lock()) self->runPageCanvasCommand(id, command);
    };
    bridge->onLayerDragBegin = [weak] {
        // Taken at the start of the drag and kept until the drop, so the edit is measured against
        // the document as it was before the drag.
        if (auto self = weak.lock()) self->m_layerDragBefore = self->m_model.snapshot();
    };
    bridge->onLayerDragPreviewStart = [weak](const CanvasRect&) {
        auto self = weak.lock();
        if (!self) return;
        // Ends a preview left over from an earlier drag before the new one is marked active.
        self->endLayerDragPreview();
        self->m_layerDragPreviewActive = true;
    };
    bridge->onLayerDragPreviewUpdate = [weak, id](const CanvasRect& layer, CanvasPoint pointer) {
        if (auto self = weak.lock()) self->updateLayerDragPreview(id, layer, pointer);
    };
    bridge->onLayerDragPreviewEnd = [weak] {
        if (auto self = weak.lock()) self->endLayerDragPreview();
    };
    bridge->onLayerDrop = [weak, id](const HTMLLayerTransfer& transfer) {
        auto self = weak.lock();
        if (!self) return;
        // Falls back to the present state if no drag start was reported.
        CanvasEditSnapshot before =
            self->m_layerDragBefore ? std::move(*self->m_layerDragBefore) : self->m_model.snapshot();
        // A moved-from optional still holds a value, so it must be reset. Doing so before the
        // source lookup keeps a drop from a vanished item from leaving an old snapshot to the next
        // drag.
        self->m_layerDragBefore.reset();
        auto source = self->pageItem(id);
        if (!source) return;
        CanvasRect frame = LayerTransferGeometry::layerFrame(*source, transfer);
        CanvasPoint drop = LayerTransferGeometry::pageToCanvas(*source, {transfer.clientX, transfer.clientY});
        self->transferLayer(transfer, id, false, frame, drop, std::move(before), std::nullopt);
    };
}

// Expects exactly two numbers, width then height, and applies them only to loose layers. With 200
// by 40 stored, a report of 200.4 by 40.3 is ignored because both differences are within 0.5;
// 200.4 by 41 replaces both sides, as one difference is enough.
void CanvasViewCore::adoptLooseTextSize(const Uuid& id, const std::optional<std::vector<double>>& size) {
    if (!size || size->size() != 2) return;
    double width = (*size)[0];
    double height = (*size)[1];
    if (!isAdoptableTextSide(width) || !isAdoptableTextSide(height)) return;
    auto item = pageItem(id);
    if (!item || !item->isLooseLayer()) return;
    if (std::fabs(item->width - width) <= kLooseTextSizeTolerance &&
        std::fabs(item->height - height) <= kLooseTextSizeTolerance)
        return;
    // The page sizes its own text: following it is no edit of the person's.
    m_model.updateFrame(id, {.width = width, .height = height});
}

void CanvasViewCore::commitPageHTML(const Uuid& id, const std::string& html) {
    auto item = pageItem(id);
    if (!item || !htmlContent(*item)) return;
    // The page's own history holds this step; the canvas records none.
    m_model.updateHTMLContent(id, [&](HTMLArtboardContent& content) { content.html = html; });
}

void CanvasViewCore::panFromPage(double dx, double dy) {
    // A NaN or infinity must stop here: added to the translation it would stay there, and later
    // pans could not bring the camera back.
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    m_performance.noteCameraInput(CanvasPerformance::CameraInput::pan, now(), m_artboards.size());
    m_performance.measure("cameraPan", [&] {
        CanvasCamera moved = m_camera;
        moved.translation.x += dx;
        // The vertical sign is turned round: a dy of 10 lowers translation.y by 10, while a dx of
        // 10 raises translation.x by 10.
        moved.translation.y -= dy;
        // The camera is set first because the cursor and frame updates below have to follow its
        // new position.
        setCamera(moved);
        updateWorkspaceCursors(false);
        syncArtboardFrames(false);
    });
}

void CanvasViewCore::runPageCanvasCommand(const Uuid& id, const std::string& command) {
    // The id is the one bound when the bridge was set up, so the page has no say in which frame a
    // command applies to.
    if (m_selectedID != id || !m_hooks.onCanvasCommand) return;
    m_hooks.onCanvasCommand(command);
}

} // namespace morvex
