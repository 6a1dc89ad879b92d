/*
 * Brings one frame view into line with the canvas. configureArtboard first decides how the view
 * runs, live, static or as a worker behind its still, then sends it the item, scale, globals and
 * preview settings in a single update, and finally places it and suspends or resumes it. Those
 * choices rest on the core's shared records of stills, selection, playing item and live frames,
 * looked up by the item's id. The smaller methods work out the placeholder and the pixel limits
 * that it passes on.
 */
#include "canvas/CanvasViewCore.h"
#include "canvas/LivePreviewPlaceholder.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"

#include <algorithm>

namespace morvex {
namespace {

// The select and comment tools share "move". There is no default case, so a compiler that checks
// switches over enums can point out a tool added later.
std::string_view editorToolName(CanvasTool tool) {
    switch (tool) {
    case CanvasTool::text:
        return "text";
    case CanvasTool::frame:
        return "frame";
    case CanvasTool::shape:
        return "shape";
    case CanvasTool::select:
    case CanvasTool::comment:
        break;
    }
    return "move";
}

} // namespace

void CanvasViewCore::configureArtboard(CanvasFrameView& view, const CanvasNode& item,
                                       const std::optional<std::filesystem::path>& baseURL,
                                       bool refreshComments) {
    const Uuid& id = item.id;
    auto knownKey = m_thumbnailKeys.find(id);
    std::string key = knownKey == m_thumbnailKeys.end() ? "" : knownKey->second;
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    // Called by the view itself; a report from a view no longer mounted for
    // the item, or made under an older key, is stale.
    view.callbacks.onStaticHTMLReady = [weak, &view, id, key](const std::string& html) {
        auto self = weak.lock();
        if (!self) return;
        auto mounted = self->m_artboards.find(id);
        // The captured view serves for its address alone, to tell whether the mounted view is
        // still the one configured here; it is not read through.
        if (mounted == self->m_artboards.end() || mounted->second.get() != &view) return;
        auto current = self->m_thumbnailKeys.find(id);
        if (current == self->m_thumbnailKeys.end() || current->second != key) return;
        self->m_componentHTMLCache.insert(html, id, key);
        self->scheduleThumbnailReconcile();
    };

    bool component = isComponent(item);
    auto mounted = m_artboards.find(id);
    bool ownsInteraction =
        mounted != m_artboards.end() ? mounted->second->ownsInteraction() : view.ownsInteraction();
    // Static HTML is thus asked for only when component previews are on, the item is a component,
    // and neither a capture lease nor an interaction needs the live page. Playing overrides this
    // below.
    bool livePermission =
        !m_htmlComponentPreviewsEnabled || !component || holdsCaptureLease(id) || view.ownsInteraction();
    bool playing = m_playingItemID == id;
    // A view that owns the interaction keeps its mode, unless it is the one being played, so a
    // pass in the middle of an interaction does not switch the page under the user.
    if (playing || !view.ownsInteraction()) {
        view.setPlaying(playing);
        view.setStaticPreviewRequested(!(playing || livePermission));
    }
    view.setSnapshotPixelLimit(htmlContent(item) ? htmlThumbnailPixelLimit(item) : componentPixelLimit(item));
    auto still = m_thumbnails.find(id);
    bool hasStill = still != m_thumbnails.end();
    view.setCapturesThumbnail(hasStill);
    // A component is a worker only while nothing calls for it live. Being selected, playing, live
    // in the viewport, retained or interacted with each makes it an ordinary view again.
    bool worker = component && !m_selectedNodeIDs.contains(id) && !playing &&
                  !m_viewportLiveFrameIDs.contains(id) && !m_retainedComponentIDs.contains(id) &&
                  !ownsInteraction;
    view.setSnapshotWorker(worker);
    if (worker && hasStill && m_surface.containsSubview(view) && m_surface.containsSubview(*still->second)) {
        // A worker renders hidden behind its item's still.
        auto subviews = m_surface.subviews();
        // Subviews run from back to front: a still at index 2 and its view at index 5 mean the
        // view covers the still and has to go beneath it. A view that is already behind stays
        // where it is.
        auto stillAt = std::find(subviews.begin(), subviews.end(), still->second.get());
        auto viewAt = std::find(subviews.begin(), subviews.end(), &view);
        if (stillAt < viewAt) m_surface.insertSubview(view, *still->second);
    }

    if (auto* bridge = view.designEditorBridge()) {
        // Read before the setter changes it, because the installation is due only when deferring
        // ends. A bridge that was not deferring is not installed again on each pass.
        bool wasDeferring = bridge->defersInactiveInstallation();
        bool live = m_viewportLiveFrameIDs.contains(id);
        bridge->setDefersInactiveInstallation(hasStill && !live);
        if (wasDeferring && (!hasStill || live) && bridge->enabled()) bridge->install(false);
    }
    if (view.isSelected() != (m_selectedID == id)) view.setSelected(m_selectedID == id);
    if (view.commentMode() != m_commentMode) view.setCommentMode(m_commentMode);
    view.setLayerHovered(m_pointerHoveredItemID == item.id);

    bool showPlaceholder = livePreviewPlaceholder(item);
    attachNodeView(view);
    if (auto* bridge = view.designEditorBridge()) bridge->setTool(editorToolName(m_activeTool));

    FrameViewUpdate update;
    update.item = item;
    // The view's own size wins while it is being moved or resized, then a workspace preview frame,
    // then the stored size. Only this copy is altered: an item stored 300 wide and dragged to 340
    // is updated at 340 while the model keeps 300.
    if (view.isMovingOrResizing()) {
        update.item.width = view.logicalSize.width;
        update.item.height = view.logicalSize.height;
    } else if (auto preview = m_workspacePreviewFrames.find(id); preview != m_workspacePreviewFrames.end()) {
        update.item.width = preview->second.width;
        update.item.height = preview->second.height;
    }
    update.scale = m_camera.scale;
    update.canvasGlobals = m_model.globals();
    update.designSystemBaseURL = baseURL;
    if (m_model.workspace())
        update.assetRepositoryRoot = std::filesystem::path(m_model.workspace()->repositoryRoot);
    update.showLivePreviewPlaceholder = showPlaceholder;
    if (m_hooks.previewNoticeForItem) update.previewNotice = m_hooks.previewNoticeForItem(item);
    if (m_hooks.previewBranchContext) update.branchContext = m_hooks.previewBranchContext();
    if (auto request = m_model.pendingStorySizes().find(id); request != m_model.pendingStorySizes().end())
        update.storySizeRequest = request->second;
    view.update(update);

    CanvasRect rect = screenRect(item);
    // During a move or resize the frame is left alone, since the rect worked out from the item
    // could pull the view away from where the user has it.
    if (!view.isMovingOrResizing() && view.frame() != rect) view.setFrame(rect);
    if (refreshComments) syncComments(id, view);

    // An app that is merely inactive, or a page that is not presented, is enough to suspend the
    // view. A capture lease keeps it running all the same, so the capture can finish.
    bool suspended = (m_applicationActivity != ApplicationActivity::active || !m_isDocumentPresented) &&
                     !holdsCaptureLease(id);
    view.setPreviewSuspended(suspended, hasStill ? still->second->storedImage() : nullptr);
}

bool CanvasViewCore::livePreviewPlaceholder(const CanvasNode& item) const {
    LivePreviewPlaceholderState state;
    // With no readiness hook installed, the storybook counts as ready.
    state.storybookReady = !m_hooks.livePreviewIsReady || m_hooks.livePreviewIsReady();
    state.pending = m_pendingDesignPageIDs.contains(item.id);
    state.designPageIsReady = m_hooks.designPageIsReady;
    return showsLivePreviewPlaceholder(item, state);
}

double CanvasViewCore::htmlThumbnailPixelLimit(const CanvasNode& item) const {
    // A local copy, so the wider viewport set below holds for this one answer. An item already
    // visible, or beyond the capture reach as well, is measured against the real viewport.
    ThumbnailPixelLimits limits = pixelLimits();
    CanvasRect rect = screenRect(item);
    // A frame captured just off screen comes into view at this zoom: it is
    // captured as the screen would show it, not as sharp as a far still.
    if (CanvasRect reach = captureReach(); !limits.isVisible(rect) && intersects(rect, reach))
        limits.viewport = reach;
    return limits.htmlThumbnailPixelLimit(item, rect);
}

double CanvasViewCore::componentPixelLimit(const CanvasNode& item) const {
    return pixelLimits().componentPixelLimit(item, screenRect(item));
}

} // namespace morvex
