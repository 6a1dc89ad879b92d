/*
 * Moves the canvas between active, background grace and suspended, and separately tracks whether
 * its document is presented. Leaving the active state freezes the mounted views behind still
 * pictures and starts a timer; when the timer fires, recycled web views are dropped and stills are
 * cut to a background size limit. Returning to active cancels the timer and resumes the views if
 * the document is presented. The state field is written before other work because late capture
 * answers and the timer itself check it, and each transition calls reload after its own changes.
 */
#include "canvas/CanvasViewCore.h"
#include "canvas/ThumbnailKey.h"
#include "document/CanvasModel.h"
#include "store/InspectorRowWarmer.h"

namespace morvex {

void CanvasViewCore::setDocumentPresented(bool presented) {
    if (presented == m_isDocumentPresented) return;
    m_isDocumentPresented = presented;
    if (!presented) {
        // The hidden pass keeps some views mounted (selected, playing,
        // busy); none of them keeps running unseen.
        suspendUnleasedViews();
        m_dominantComponentID.reset();
        m_componentDetailTask.cancel();
        m_componentRetryTask.cancel();
        m_componentLastUsed.clear();
        m_recycledPreviewWebViews.clear();
        m_recycledCaptureWebViews.clear();
        m_recycledStaticWebViews.clear();
    } else if (m_applicationActivity == ApplicationActivity::active) {
        // The views kept while hidden were paused, and the pass skips
        // unchanged page views, so they are resumed here.
        for (auto& [id, view] : m_artboards)
            view->setPreviewSuspended(false, nullptr);
    }
    reload();
}

void CanvasViewCore::setApplicationActive(bool active, std::chrono::milliseconds gracePeriod) {
    if (active)
        becomeActive();
    else
        resignActive(gracePeriod);
}

// Changes the state and reloads, with none of the freezing, still capture or timer work that
// resignActive does.
void CanvasViewCore::setApplicationActivity(ApplicationActivity activity) {
    if (activity == m_applicationActivity) return;
    m_applicationActivity = activity;
    reload();
}

void CanvasViewCore::resignActive(std::chrono::milliseconds gracePeriod) {
    if (m_applicationActivity != ApplicationActivity::active) return;
    // Set before the loop because a view may answer its capture at once, and the callback drops
    // pictures that arrive while the state is active. It also makes a second resign return early,
    // so the grace period is not restarted.
    m_applicationActivity = ApplicationActivity::backgroundGrace;
    m_backgroundSuspensionTask.cancel();
    m_componentDetailTask.cancel();
    m_componentRetryTask.cancel();
    // A copy: a view may answer at once, and its answer reaches the registries.
    FrameViews views = m_artboards;
    PageIndex page = pageIndex();
    for (auto& [id, view] : views) {
        if (holdsCaptureLease(id)) continue;
        prepareBackgroundStill(id, *view, page);
        auto still = m_thumbnails.find(id);
        view->setPreviewSuspended(true, still == m_thumbnails.end() ? nullptr : still->second->storedImage());
    }
    m_backgroundSuspensionTask = m_queue.postAfter(gracePeriod, [this] { endBackgroundGrace(); });
}

void CanvasViewCore::prepareBackgroundStill(const Uuid& id, CanvasFrameView& view, const PageIndex& page) {
    double limit = backgroundThumbnailPixelLimit(id, page);
    std::weak_ptr<CanvasViewCore> weak = weak_from_this();
    if (auto found = m_thumbnails.find(id); found != m_thumbnails.end()) {
        std::shared_ptr<CanvasStillView> still = found->second;
        int shown = still->imageMaximumPixelDimension();
        auto item = page.find(id);
        // Loads only when both the limit and the last good snapshot beat what is shown. With 400
        // pixels shown and a limit of 900, a 700 pixel snapshot is loaded and a 300 pixel one is
        // not.
        if (item != page.end() && limit > shown &&
            m_surface.lastGoodSnapshotPixelDimension(m_model.documentID(), id,
                                                     storedPictureFingerprint(item->second)) > shown)
            loadStoredPicture(still, item->second, limit, StoredPictureUse::sharper);
    } else if (auto item = page.find(id); item != page.end()) {
        // Every frozen item gets a still, web pages included, so nothing on
        // screen is ever blank while the canvas is in the background.
        if (auto still = makeStill(item->second)) {
            attachNodeView(*still);
            m_thumbnails[id] = std::move(still);
            m_stillPassInputs.reset();
        }
    }
    // Looked up again because the branch above may just have added the still. A capture is
    // requested only for a still that has no picture yet.
    auto found = m_thumbnails.find(id);
    if (found == m_thumbnails.end() || found->second->storedImage()) return;
    std::weak_ptr<CanvasStillView> weakStill = found->second;
    // Weak references let the canvas or the still go away before the answer comes, without the
    // callback keeping either alive.
    view.captureBackgroundPreview([weak, weakStill, id](std::shared_ptr<const StillImage> image) {
        auto self = weak.lock();
        auto still = weakStill.lock();
        if (!self || !still || !image) return;
        auto current = self->m_thumbnails.find(id);
        // The item may have been given a different still since the request, and this picture
        // belongs to the old one.
        if (current == self->m_thumbnails.end() || current->second != still) return;
        if (self->m_applicationActivity == ApplicationActivity::active || still->storedImage()) return;
        still->setImage(image);
        // The view froze before the picture came; it shows it now.
        if (auto mounted = self->m_artboards.find(id); mounted != self->m_artboards.end())
            mounted->second->setPreviewSuspended(true, std::move(image));
    });
}

void CanvasViewCore::endBackgroundGrace() {
    if (m_applicationActivity == ApplicationActivity::active) return;
    m_applicationActivity = ApplicationActivity::suspended;
    m_dominantComponentID.reset();
    m_recycledPreviewWebViews.clear();
    m_recycledCaptureWebViews.clear();
    m_recycledStaticWebViews.clear();
    PageIndex page = pageIndex();
    // Nothing refreshes while suspended, so images held back for the camera
    // to settle are shown now, while they still match their item.
    auto pending = std::move(m_pendingComponentImages);
    // A moved-from container has no promised contents, so it is emptied explicitly.
    m_pendingComponentImages.clear();
    for (auto& [id, image] : pending) {
        auto key = m_thumbnailKeys.find(id);
        // A key that is gone or differs means the item changed after the capture, so the image is
        // dropped and its refresh and retry records stay.
        if (key == m_thumbnailKeys.end() || key->second != image.key) continue;
        if (auto still = m_thumbnails.find(id); still != m_thumbnails.end()) {
            still->second->setMaximumPixelDimension(backgroundThumbnailPixelLimit(id, page));
            still->second->showCapture(image.image, image.capturedLimit);
        }
        m_componentRefreshIDs.erase(id);
        m_componentRetries.erase(id);
    }
    if (m_inspectorRowWarmer) m_inspectorRowWarmer->removeAll(true);
    // A backgrounded canvas holds little image memory.
    for (auto& [id, still] : m_thumbnails) {
        double limit = backgroundThumbnailPixelLimit(id, page);
        // Only ever shrinks: with a limit of 800, a 1200 pixel image is reduced and a 500 pixel
        // one is left alone. Running after the pending images covers those too.
        if (still->imageMaximumPixelDimension() > limit) still->limitPixelDimension(limit);
    }
    reload();
}

void CanvasViewCore::becomeActive() {
    if (m_applicationActivity == ApplicationActivity::active) return;
    m_applicationActivity = ApplicationActivity::active;
    m_backgroundSuspensionTask.cancel();
    // If the document is still hidden, the views stay suspended, and setDocumentPresented resumes
    // them later.
    for (auto& [id, view] : m_artboards)
        view->setPreviewSuspended(!m_isDocumentPresented, nullptr);
    reload();
    scheduleComponentDetailRefresh(false);
}

void CanvasViewCore::suspendUnleasedViews() {
    for (auto& [id, view] : m_artboards) {
        // A view under a capture lease keeps running, since pausing it could disturb the capture.
        if (holdsCaptureLease(id)) continue;
        auto still = m_thumbnails.find(id);
        view->setPreviewSuspended(true, still == m_thumbnails.end() ? nullptr : still->second->storedImage());
    }
}

} // namespace morvex
