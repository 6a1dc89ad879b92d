/*
 * Builds the views that show canvas items and turns what they report into changes of stills, model
 * and hooks. Creation picks the kind of view and a recycled browser for it, then installs
 * callbacks that reach the core through a weak reference. A finished capture comes back through
 * thumbnailArrived, which shows it, holds it until the camera rests, or records a failure. Moves,
 * resizes and copy drags arrive in screen coordinates, are converted through the camera and are
 * reported with a snapshot taken before the change, so that order must be kept.
 */
#include "canvas/CanvasViewCore.h"
#include "canvas/CanvasViewport.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"

#include <algorithm>

namespace morvex {
namespace {

// Takes the view added last and passes its ownership to the caller; an empty pool gives null,
// which leaves the setup without a view to reuse.
std::shared_ptr<PooledWebView> takeLast(std::vector<std::shared_ptr<PooledWebView>>& pool) {
    if (pool.empty()) return nullptr;
    auto last = std::move(pool.back());
    pool.pop_back();
    return last;
}

} // namespace

std::shared_ptr<CanvasFrameView> CanvasViewCore::makePreviewFrameView(const CanvasNode& node) {
    bool component = isComponent(node);
    FrameViewSetup setup;
    setup.item = node;
    // Static markup is for components that merely sit on the canvas: a playing item, or one held
    // by a capture lease, is kept off this path even when markup is cached.
    bool markupAllowed = m_htmlComponentPreviewsEnabled && component && m_playingItemID != node.id &&
                         !holdsCaptureLease(node.id);
    if (markupAllowed) {
        auto key = m_thumbnailKeys.find(node.id);
        setup.staticHTML =
            m_componentHTMLCache.html(node.id, key == m_thumbnailKeys.end() ? "" : key->second);
    }
    // A component becomes a snapshot worker only if nothing needs it mounted for longer: it is not
    // selected, playing, live in the viewport or retained.
    setup.snapshotWorker = component && !m_selectedNodeIDs.contains(node.id) && m_playingItemID != node.id &&
                           !m_viewportLiveFrameIDs.contains(node.id) &&
                           !m_retainedComponentIDs.contains(node.id);
    // Each kind of view draws on its own pool. A component with HTML previews enabled but no
    // cached markup matches neither branch and so starts without a recycled view, in line with the
    // storage isolation asked for below.
    if (setup.staticHTML) {
        setup.reusingWebView = takeLast(m_recycledStaticWebViews);
        if (setup.reusingWebView) ++m_staticBrowserReuseCount;
    } else if (!(component && m_htmlComponentPreviewsEnabled)) {
        // A capture runs in a process of its own (see PreviewFrameView): it
        // takes only a view that an earlier capture ran in.
        setup.reusingWebView =
            takeLast(setup.snapshotWorker ? m_recycledCaptureWebViews : m_recycledPreviewWebViews);
    }
    setup.isolateComponentStorage = component && m_htmlComponentPreviewsEnabled;
    // A loose layer gets 4.0 even when it holds HTML.
    setup.canvasRenderingScale = htmlContent(node) && !node.isLooseLayer() ? 2.0 : 4.0;
    setup.canvasGlobals = m_model.globals();
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    setup.onBrowserNavigation = [weak, component](const Uuid&) {
        if (auto self = weak.lock(); self && component) ++self->m_componentBrowserCreationCount;
    };

    std::shared_ptr<CanvasFrameView> view = m_surface.makeFrameView(setup);
    if (component)
        view->callbacks.onReadyLatency = [weak](double milliseconds) {
            if (auto self = weak.lock()) self->m_performance.record("previewReadyLatency", milliseconds);
        };
    auto still = m_thumbnails.find(node.id);
    // The picture the item already has, if any, is handed over to show while the new view loads.
    view->showLoadingPreview(still == m_thumbnails.end() ? nullptr : still->second->storedImage());
    installFrameCallbacks(*view, node);
    view->configureSnapshotCache(m_model.documentID());
    return view;
}

void CanvasViewCore::installFrameCallbacks(CanvasFrameView& view, const CanvasNode& node) {
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    auto& callbacks = view.callbacks;
    // The view calls these itself, so a callback that names the view runs
    // only while the view exists; whether it is still the item's mounted
    // view is checked where that matters.
    callbacks.onThumbnailReady = [weak, node, &view](std::shared_ptr<const StillImage> image) {
        auto self = weak.lock();
        if (!self) return;
        auto mounted = self->m_artboards.find(node.id);
        // Compares identity, not just the id, so a late picture from a view that has since been
        // replaced is dropped. The node is a copy made at installation and does not follow later
        // edits of the item.
        if (mounted == self->m_artboards.end() || mounted->second.get() != &view) return;
        self->thumbnailArrived(mounted->second, node, std::move(image));
    };
    callbacks.onSelect = [weak](const Uuid& id) {
        if (auto self = weak.lock()) self->selectFrame(id);
    };
    callbacks.onPlayToggle = [weak](const Uuid& id) {
        if (auto self = weak.lock())
            self->setPlayingItem(self->m_playingItemID == id ? std::nullopt : std::optional<Uuid>(id));
    };
    callbacks.onMove = [weak](const Uuid& id, CanvasPoint origin) {
        if (auto self = weak.lock()) self->moveNode(id, origin);
    };
    callbacks.onResize = [weak](const Uuid& id, const CanvasRect& frame) {
        if (auto self = weak.lock()) self->resizeNode(id, frame);
    };
    callbacks.onOptionDragBegin = [weak, &view](const Uuid& id) -> CanvasFrameView* {
        auto self = weak.lock();
        return self ? self->beginOptionDrag(view, id) : nullptr;
    };
    callbacks.onOptionDragEnd = [weak](const Uuid& copyID, CanvasPoint origin) {
        if (auto self = weak.lock()) self->endOptionDrag(copyID, origin);
    };
    callbacks.canBeginWorkspaceInteraction = [weak, id = node.id] {
        auto self = weak.lock();
        // With the core gone there are no edit owners left to ask, so the interaction is allowed.
        return !self || self->canBeginWorkspaceInteraction(id);
    };
    callbacks.onInteractionPreview = [weak, &view](std::optional<CanvasInteraction::Kind> kind,
                                                   std::optional<CanvasRect> frame) {
        if (auto self = weak.lock()) self->previewInteraction(view, kind, frame);
    };
    // Keeps a pointer to the hook member instead of the hook itself, so it is looked up at each
    // call and a hook set or replaced after installation takes effect.
    auto forward = [weak](std::function<void(const Uuid&)> CanvasViewHooks::*hook) {
        return [weak, hook](const Uuid& id) {
            auto self = weak.lock();
            if (self && self->m_hooks.*hook) (self->m_hooks.*hook)(id);
        };
    };
    // Tells whether a command would have a handler. Duplicate needs its own hook and, if
    // canDuplicate is set, that hook's consent for this item; without canDuplicate it is allowed.
    callbacks.answers = [weak](FrameCommand command, const Uuid& id) {
        auto self = weak.lock();
        if (!self) return false;
        const CanvasViewHooks& hooks = self->m_hooks;
        switch (command) {
        case FrameCommand::duplicate:
            return hooks.onDuplicateRequested && (!hooks.canDuplicate || hooks.canDuplicate(id));
        case FrameCommand::copyToHTML:
            return bool(hooks.onCopyToHTMLRequested);
        case FrameCommand::explore:
            return bool(hooks.onExploreRequested);
        case FrameCommand::openStory:
            return bool(hooks.onOpenStoryRequested);
        }
        return false;
    };
    callbacks.onDuplicate = forward(&CanvasViewHooks::onDuplicateRequested);
    callbacks.onCopyToHTML = forward(&CanvasViewHooks::onCopyToHTMLRequested);
    callbacks.onExplore = forward(&CanvasViewHooks::onExploreRequested);
    callbacks.onOpenStory = forward(&CanvasViewHooks::onOpenStoryRequested);
    callbacks.onPreviewHelp = forward(&CanvasViewHooks::onPreviewHelpRequested);
    callbacks.onPreviewRecovery = forward(&CanvasViewHooks::onPreviewRecoveryRequested);
    callbacks.onPropertyReview = [weak](const Uuid& id, const std::vector<std::string>& keys) {
        auto self = weak.lock();
        if (self && self->m_hooks.onPropertyReview) self->m_hooks.onPropertyReview(id, keys);
    };
    callbacks.onPreviewState = [weak](const Uuid& id, const std::optional<ArtboardPreviewFailure>& failure) {
        auto self = weak.lock();
        if (self && self->m_hooks.onPreviewStateChanged) self->m_hooks.onPreviewStateChanged(id, failure);
    };
    callbacks.onCopyLink = [weak](const Uuid& id) -> std::optional<std::string> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        return "morvex://document/" + self->m_model.documentID().toString() + "/artboard/" + id.toString();
    };
    callbacks.onCopyReference = [weak](const Uuid& id) -> std::optional<std::string> {
        auto self = weak.lock();
        return self ? self->m_model.artboardReference(id) : std::nullopt;
    };
    callbacks.onStorySize = [weak](const Uuid& id, const Uuid& request, CanvasSize size) {
        if (auto self = weak.lock()) self->m_model.applyStorySize(id, request, size);
    };
    installDesignEditorCallbacks(view, node);
}

// Items other than components are settled in the first branch. For components a missing image
// counts as a failed try, and a delivered one is dropped, held or shown, in that order of tests.
// Without a still for the item there is nothing to update.
void CanvasViewCore::thumbnailArrived(const std::shared_ptr<CanvasFrameView>& view, const CanvasNode& node,
                                      std::shared_ptr<const StillImage> image) {
    auto found = m_thumbnails.find(node.id);
    if (found == m_thumbnails.end()) return;
    std::shared_ptr<CanvasStillView> still = found->second;
    // Shared end of the two paths that settle a component at once: it clears the failure, the
    // refresh request and the retry record, then asks for a reconcile.
    auto accept = [&] {
        still->setFailed(false);
        still->setPlaceholder("Preparing preview…");
        m_componentRefreshIDs.erase(node.id);
        m_componentRetries.erase(node.id);
        scheduleThumbnailReconcile();
    };
    if (!isComponent(node)) {
        if (image)
            still->showCapture(std::move(image), view->lastCaptureLimit);
        else
            still->capturedPixelLimit = view->snapshotPixelLimit();
        // Judged by the still rather than by this capture, so a failed capture over an existing
        // picture does not mark the item as failed.
        bool failed = !still->storedImage();
        still->setFailed(failed);
        still->setPlaceholder(failed ? "Preview unavailable · Click to retry" : "Preparing preview…");
        frameCaptureEnded(node.id);
        return;
    }
    if (!image) {
        // Indexing creates the record on the first failure; a later accepted picture erases it, so
        // failures count only since the last success.
        auto& retries = m_componentRetries[node.id];
        retries.recordFailure(now());
        if (view->lastCaptureNeverAnswered) retries.giveUp();
        // Given up for good, the still says so instead of preparing for ever;
        // one that has a picture keeps showing it.
        if (retries.failures() >= ComponentPreviewRetryState::kFailureLimit && !still->storedImage()) {
            still->setFailed(true);
            still->setPlaceholder("Preview unavailable · Click to retry");
        }
        scheduleThumbnailReconcile();
        return;
    }
    // Controls the view read from its page serve the inspector once the view is gone.
    if (view->cachedStoryControlMetadata) {
        storyControlsCache().store(node.id, *view->cachedStoryControlMetadata);
        m_metadataPriorityIDs.erase(node.id);
    }
    bool visibleStatic = m_htmlComponentPreviewsEnabled && view->isSnapshotWorker() &&
                         m_componentHTMLCache.contains(node.id) && still->storedImage() &&
                         intersects(screenRect(node), visibleViewport());
    // The new picture is not shown here, and an older one waiting for the camera is discarded too.
    // The capture still counts as a success, so accept clears the retry and refresh records.
    if (visibleStatic) {
        m_pendingComponentImages.erase(node.id);
        accept();
        return;
    }
    // Only a still that already has a picture waits for the camera to rest; an empty one gets its
    // first picture at once. Nothing is accepted yet, so the refresh and retry records stay until
    // the detail pass applies the picture.
    if (still->storedImage() && m_lastComponentMotion && now() - *m_lastComponentMotion < kMotionSettle) {
        auto key = m_thumbnailKeys.find(node.id);
        // The present key is stored along with the picture so that the detail pass can tell
        // whether the item changed meanwhile. A newer capture replaces one already waiting.
        m_pendingComponentImages[node.id] = {
            std::move(image), key == m_thumbnailKeys.end() ? "" : key->second, view->lastCaptureLimit};
        scheduleComponentDetailRefresh(false);
        return;
    }
    still->showCapture(std::move(image), view->lastCaptureLimit);
    accept();
}

// The fallback serves ids that are no longer on the page.
double CanvasViewCore::titleHeight(const Uuid& id) const {
    auto item = pageItem(id);
    return item ? item->canvasTitleHeight() : kTitleHeightFallback;
}

void CanvasViewCore::moveNode(const Uuid& id, CanvasPoint origin) {
    auto item = pageItem(id);
    if (!item) return;
    // Taken before either kind of move, since both the plain move and the move into a frame need
    // the earlier state for their edit.
    CanvasEditSnapshot before = m_model.snapshot();
    CanvasPoint position = m_camera.toWorld(origin);
    CanvasRect moved{position.x, position.y, item->width, item->height};
    if (htmlContent(*item)) {
        // Without a pointer position the centre of the moved item is the drop point: at 100, 50
        // with a size of 200 by 100 that is 200, 100.
        auto pointer = m_surface.currentEventLocation();
        CanvasPoint drop = pointer ? m_camera.toWorld(*pointer)
                                   : CanvasPoint{moved.x + moved.width / 2, moved.y + moved.height / 2};
        // Released over a frame, the item goes into that frame's page as a layer.
        if (transferDestination(drop, id) && moveItemIntoFrame(*item, moved, drop, before)) return;
    }
    m_model.setNodeWorldFrame(id, moved);
    if (m_hooks.onDocumentEdit) m_hooks.onDocumentEdit(before, "Move canvas layer");
}

// The frame comes in screen units and includes the title bar, whose height is taken off before
// dividing by the scale. At scale 2 with a title of 30, a frame of 400 by 230 becomes 200 by 100.
// The height is kept at 1 or more, so a frame shorter than its title does not turn negative.
void CanvasViewCore::resizeNode(const Uuid& id, const CanvasRect& frame) {
    CanvasEditSnapshot before = m_model.snapshot();
    double scale = m_camera.scale;
    CanvasPoint origin = m_camera.toWorld({frame.x, frame.y});
    m_model.setNodeWorldFrame(id, {origin.x, origin.y, frame.width / scale,
                                   std::max((frame.height - titleHeight(id)) / scale, 1.0)});
    if (m_hooks.onDocumentEdit) m_hooks.onDocumentEdit(before, "Resize canvas layer");
}

// The duplicate hook must have mounted the copy's view by the time it returns, or the result is
// null. The drag snapshot is stored only on success, so endOptionDrag ignores a drag that never
// started. The returned pointer does not own the view; m_artboards does.
CanvasFrameView* CanvasViewCore::beginOptionDrag(CanvasFrameView& source, const Uuid& id) {
    // The snapshot comes first, so that the copy and its placement are one undo step.
    CanvasEditSnapshot before = m_model.snapshot();
    if (!m_hooks.onOptionDuplicate) return nullptr;
    auto copyID = m_hooks.onOptionDuplicate(id);
    if (!copyID) return nullptr;
    auto copy = m_artboards.find(*copyID);
    if (copy == m_artboards.end()) return nullptr;
    m_optionDragBefore = std::move(before);
    // Holding the source's shared pointer keeps that view alive until the drag ends, even if it is
    // unmounted in between.
    if (auto mounted = m_artboards.find(source.itemID());
        mounted != m_artboards.end() && mounted->second.get() == &source)
        m_optionDragSource = mounted->second;
    return copy->second.get();
}

void CanvasViewCore::endOptionDrag(const Uuid& copyID, CanvasPoint origin) {
    if (!m_optionDragBefore) return;
    CanvasEditSnapshot before = std::move(*m_optionDragBefore);
    // Both members are cleared before the copy is looked up, so a copy deleted during the drag
    // leaves no state behind for the next one.
    m_optionDragBefore.reset();
    m_optionDragSource.reset();
    auto copy = pageItem(copyID);
    if (!copy) return;
    CanvasPoint position = m_camera.toWorld(origin);
    m_model.setNodeWorldFrame(copyID, {position.x, position.y, copy->width, copy->height});
    if (m_hooks.onDocumentEdit) m_hooks.onDocumentEdit(before, "Duplicate canvas object");
}

// More than a query: a refusal also reports the present owner through the presence hook, so ask
// only when an interaction is about to begin.
bool CanvasViewCore::canBeginWorkspaceInteraction(const Uuid& id) {
    auto owner = m_workspaceEditOwners.find(id);
    if (owner == m_workspaceEditOwners.end()) return true;
    if (presenceHooks.onWorkspaceInteractionBlocked)
        presenceHooks.onWorkspaceInteractionBlocked(owner->second);
    return false;
}

// Publishes the interaction without touching the model; a missing kind or frame clears it. The
// conversion matches resizeNode, so at an unchanged camera a previewed frame and the same frame
// committed there give equal world sizes.
void CanvasViewCore::previewInteraction(CanvasFrameView& view, std::optional<CanvasInteraction::Kind> kind,
                                        std::optional<CanvasRect> frame) {
    if (!kind || !frame) {
        m_workspaceInteraction.reset();
    } else {
        double scale = m_camera.scale;
        CanvasPoint origin = m_camera.toWorld({frame->x, frame->y});
        m_workspaceInteraction = CanvasInteraction{
            view.itemID(), *kind,
            CanvasRect{origin.x, origin.y, frame->width / scale,
                       std::max((frame->height - titleHeight(view.itemID())) / scale, 1.0)}};
    }
    // Also called after clearing, so that listeners learn that the interaction has ended.
    if (presenceHooks.onWorkspacePresenceChange) presenceHooks.onWorkspacePresenceChange();
}

} // namespace morvex
