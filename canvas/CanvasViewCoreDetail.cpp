/*
 * Decides when the still pictures of canvas items are reconciled, sharpened and shrunk, so that
 * heavy work waits until the camera rests. Requests arrive through two schedulers, each with a
 * task handle that merges repeated requests into one run. During camera motion a reconcile request
 * can become a flag, which the detail pass picks up after things settle. That pass applies
 * pictures held back during motion, looks for sharper ones, and shrinks one distant still at a
 * time, scheduling itself again while there was something to shrink.
 */
#include "canvas/CanvasViewCore.h"
#include "canvas/CanvasViewport.h"
#include "canvas/DominantFramePolicy.h"
#include "canvas/ThumbnailKey.h"
#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"

#include <algorithm>
#include <limits>

namespace morvex {

void CanvasViewCore::scheduleThumbnailReconcile() {
    // Asked twice, once at the request and once when the posted task runs, because the camera may
    // start moving in between. On true it has already left the flag and scheduled the detail pass,
    // so the caller must do nothing more.
    auto deferredForMotion = [this] {
        bool moving = m_lastComponentMotion && now() - *m_lastComponentMotion < kViewportSettle;
        if (!(m_viewportReconcilePending && m_isDocumentPresented &&
              m_applicationActivity == ApplicationActivity::active && moving))
            return false;
        // The detail pass reconciles once the camera has settled.
        m_thumbnailReconcileAfterMotion = true;
        // Passing false matters: a deferred request is not motion, and stamping it as such would
        // push the settling point further away.
        scheduleComponentDetailRefresh(false);
        return true;
    };
    if (deferredForMotion() || m_thumbnailRefreshTask.isActive()) return;
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    // The zero delay moves the work out of the caller's stack, and requests made before it runs
    // are merged by the isActive test above.
    m_thumbnailRefreshTask = m_queue.postAfter(std::chrono::milliseconds(0), [weak, deferredForMotion] {
        if (!weak.lock()) return;
        if (!deferredForMotion()) weak.lock()->reconcileLiveItems();
    });
}

void CanvasViewCore::reconcileLiveItems() {
    // A pass due anyway (the batch's, one after the window's frame, or one
    // put off while another file is read to replace the page) settles what
    // this one would; running now would make a page that may be replaced.
    if (passIsDue()) return;
    // Inside a batch the pass is put off and joins the batch's reload.
    if (m_reloadBatchDepth > 0 || !stillsMatchThePage()) {
        reload();
        return;
    }
    // Reached only when no pass is due, no batch is open and the stills match the page; otherwise
    // the work goes through reload.
    m_performance.measure("thumbnailReconcile", [&] { reloadMeasured(); });
}

void CanvasViewCore::scheduleComponentDetailRefresh(bool markMotion) {
    // Unseen, nothing moves worth noting; becoming active again schedules one.
    if (!m_isDocumentPresented || m_applicationActivity != ApplicationActivity::active) return;
    // Stamped before the isActive test, so motion during a pending wait still prolongs that wait
    // although no new task is posted.
    if (markMotion) m_lastComponentMotion = now();
    if (m_componentDetailTask.isActive()) return;
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    // The task wakes after kMotionSettle and compares the age of the last motion with
    // kViewportSettle, so a long gesture costs one check per step rather than one task per camera
    // event.
    m_componentDetailTask = m_queue.postAfter(kMotionSettle, [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (self->m_lastComponentMotion && self->now() - *self->m_lastComponentMotion < kViewportSettle) {
            // Still moving: wait another step.
            self->m_componentDetailTask.cancel();
            // The handle is cancelled first, since a handle still counted as active would make
            // this call return early and end the chain of waits.
            self->scheduleComponentDetailRefresh(false);
            return;
        }
        // Released before the pass, because the pass may itself need to schedule another one for
        // trimming.
        self->m_componentDetailTask.cancel();
        self->runComponentDetailPass();
    });
}

void CanvasViewCore::runComponentDetailPass() {
    // Both flags are read here and cleared before the work starts, so a request raised during the
    // pass is kept for the next one.
    bool reconcile =
        m_thumbnailReconcileAfterMotion || (m_viewportReconcilePending && needsViewportReconcile());
    m_thumbnailReconcileAfterMotion = false;
    m_viewportReconcilePending = false;
    // The priority update stands on the left of the || because it must run even when a reconcile
    // is already certain.
    bool changed = updateDominantComponentPriority() || reconcile;

    // Emptying the member up front lets pictures that arrive later collect in a fresh map; clear
    // is needed because a moved-from map has unspecified contents.
    auto pending = std::move(m_pendingComponentImages);
    m_pendingComponentImages.clear();
    for (auto& [id, image] : pending) {
        auto still = m_thumbnails.find(id);
        auto key = m_thumbnailKeys.find(id);
        // A held picture is dropped if its item lost its still or its key changed while it waited,
        // as it would then show outdated content.
        if (still == m_thumbnails.end() || key == m_thumbnailKeys.end() || key->second != image.key) continue;
        still->second->showCapture(image.image, image.capturedLimit);
        still->second->setFailed(false);
        still->second->setPlaceholder(std::string(kPreparingPreview));
        m_componentRefreshIDs.erase(id);
        m_componentRetries.erase(id);
        changed = true;
    }

    sharpenComponentStills(changed);
    if (changed) scheduleThumbnailReconcile();
    if (trimDistantThumbnailDetail()) scheduleComponentDetailRefresh(false);
}

// Works through components of the selected page and sets changed when a reconcile is needed; it
// never resets it. With a limit of 1000, a visible still captured for 800 is below 900, so a
// stored picture is looked up. One of 950 raises expected to 950 and spares a capture; one of 850
// is loaded too, but the item still joins the refresh set if the camera scale is at least 0.25.
void CanvasViewCore::sharpenComponentStills(bool& changed) {
    ThumbnailPixelLimits limits = pixelLimits();
    for (const auto& item : m_model.selectedItems()) {
        if (!isComponent(item)) continue;
        auto found = m_thumbnails.find(item.id);
        if (found == m_thumbnails.end()) continue;
        if (auto mounted = m_artboards.find(item.id);
            mounted != m_artboards.end() && !mounted->second->isSnapshotWorker())
            continue;
        std::shared_ptr<CanvasStillView> still = found->second;
        CanvasRect rect = screenRect(item);
        double limit = limits.componentThumbnailPixelLimit(item, rect);
        int shown = still->imageMaximumPixelDimension();
        // A capture of a small page keeps its own pixels: what it was taken
        // for, not its size, says whether the limit now wants more.
        double captured = ThumbnailPixelLimits::capturedPixelLimit(*still, shown);
        // A stored picture sharper than the one shown is cheaper than a new capture.
        double expected = captured;
        if (limits.isVisible(rect) && captured < 0.9 * limit) {
            int stored = m_surface.lastGoodSnapshotPixelDimension(m_model.documentID(), item.id,
                                                                  storedPictureFingerprint(item));
            if (stored > shown) {
                expected = std::max(captured, std::min<double>(stored, limit));
                changed = true;
                loadStoredPicture(still, item, limit, StoredPictureUse::sharper);
            }
        }
        // Placed after the stored-picture step, so a component without cached markup can still
        // gain a sharper stored picture; only the new capture is withheld.
        if (m_htmlComponentPreviewsEnabled && still->storedImage() && !m_componentHTMLCache.contains(item.id))
            continue;
        double current =
            ThumbnailPixelLimits::capturedPixelLimit(*still, still->imageMaximumPixelDimension());
        if (m_camera.scale >= 0.25 && std::max(expected, current) < 0.9 * limit) {
            m_componentRefreshIDs.insert(item.id);
            changed = true;
        }
    }
}

bool CanvasViewCore::needsViewportReconcile() const {
    // The shared pointer is held for the whole call because items refers into the vector it owns.
    std::shared_ptr<const std::vector<CanvasNode>> page = pageItems();
    const std::vector<CanvasNode>& items = *page;
    if (desiredViewportLiveFrameIDs(items) != m_viewportLiveFrameIDs) return true;
    if (std::any_of(m_model.comments().begin(), m_model.comments().end(), [](const CanvasComment& comment) {
            return comment.status == CanvasComment::Status::open;
        }))
        return true;
    if (std::any_of(items.begin(), items.end(), [](const CanvasNode& item) { return isComponent(item); }))
        return true;
    return std::any_of(items.begin(), items.end(),
                       [&](const CanvasNode& item) { return needsHTMLThumbnail(item); });
}

// The previous winner is handed to the policy as an input. True means the winner changed, which
// makes the detail pass schedule a reconcile.
bool CanvasViewCore::updateDominantComponentPriority() {
    std::vector<DominantFramePolicy::Frame> frames;
    for (const auto& item : m_model.selectedItems())
        if (isComponent(item)) frames.push_back({item.id, screenRect(item)});
    auto winner = DominantFramePolicy::winner(frames, visibleViewport(), m_dominantComponentID);
    if (winner == m_dominantComponentID) return false;
    m_dominantComponentID = winner;
    return true;
}

// Shrinks at most one still per call, the least recently used one that is off screen and
// unprotected. True asks the caller for another pass; false means the budget is met or no
// candidate remains.
bool CanvasViewCore::trimDistantThumbnailDetail() {
    if (stillBytesInMemory() <= PreviewBudget::current().thumbnailBytes) return false;

    std::set<Uuid> protectedIDs = m_viewportLiveFrameIDs;
    protectedIDs.insert(m_selectedNodeIDs.begin(), m_selectedNodeIDs.end());
    for (const auto& [id, count] : m_componentCaptureLeases)
        protectedIDs.insert(id);
    CanvasRect viewport = visibleViewport();
    CanvasStillView* chosen = nullptr;
    TimePoint chosenUse = TimePoint::max();
    for (const auto& item : m_model.selectedItems()) {
        if (protectedIDs.contains(item.id) || m_playingItemID == item.id) continue;
        if (intersects(screenRect(item), viewport)) continue;
        auto still = m_thumbnails.find(item.id);
        // Stills at 640 or less are passed over, which lets the chain of trimming passes come to
        // an end.
        if (still == m_thumbnails.end() || still->second->imageMaximumPixelDimension() <= 640) continue;
        auto used = m_componentLastUsed.find(item.id);
        // Never used counts as the oldest use of all.
        TimePoint use = used == m_componentLastUsed.end() ? TimePoint::min() : used->second;
        // The comparison is strict, so on equal times the item met first stays chosen. The raw
        // pointer holds because m_thumbnails is not changed during the loop.
        if (!chosen || use < chosenUse) {
            chosen = still->second.get();
            chosenUse = use;
        }
    }
    if (!chosen) return false;
    chosen->limitPixelDimension(640);
    return true;
}

} // namespace morvex
