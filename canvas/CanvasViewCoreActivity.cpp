#include "canvas/CanvasViewCore.h"

namespace morvex {

void CanvasViewCore::setDocumentPresented(bool presented) {
    if (presented == m_isDocumentPresented) return;
    m_isDocumentPresented = presented;
    if (!presented) {
        // The hidden pass keeps some views mounted (selected, playing,
        // busy); none of them keeps running unseen.
        suspendUnleasedViews();
        m_componentDetailTask.cancel();
        m_componentLastUsed.clear();
        m_recycledPreviewWebViews.clear();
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

void CanvasViewCore::setApplicationActivity(ApplicationActivity activity) {
    if (activity == m_applicationActivity) return;
    m_applicationActivity = activity;
    reload();
}

void CanvasViewCore::resignActive(std::chrono::milliseconds gracePeriod) {
    if (m_applicationActivity != ApplicationActivity::active) return;
    m_applicationActivity = ApplicationActivity::backgroundGrace;
    m_backgroundSuspensionTask.cancel();
    m_componentDetailTask.cancel();
    // FIXME: a live item without a still gets one here (from its view's last
    // image, its snapshot file or one capture) once the canvas makes its own
    // still views; until then an unleased view freezes behind its own last image.
    suspendUnleasedViews();
    m_backgroundSuspensionTask = m_queue.postAfter(gracePeriod, [this] { endBackgroundGrace(); });
}

void CanvasViewCore::endBackgroundGrace() {
    if (m_applicationActivity == ApplicationActivity::active) return;
    m_applicationActivity = ApplicationActivity::suspended;
    m_recycledPreviewWebViews.clear();
    m_recycledStaticWebViews.clear();
    // Nothing refreshes while suspended, so images held back for the camera
    // to settle are shown now, while they still match their item.
    auto pending = std::move(m_pendingComponentImages);
    m_pendingComponentImages.clear();
    for (auto& [id, image] : pending) {
        auto key = m_thumbnailKeys.find(id);
        if (key == m_thumbnailKeys.end() || key->second != image.key) continue;
        if (auto still = m_thumbnails.find(id); still != m_thumbnails.end())
            still->second->setImage(image.image);
        m_componentRefreshIDs.erase(id);
        m_componentRetries.erase(id);
    }
    // FIXME: stills sharper than their background pixel limit shrink to it
    // once the rendering budget sets those limits.
    reload();
}

void CanvasViewCore::becomeActive() {
    if (m_applicationActivity == ApplicationActivity::active) return;
    m_applicationActivity = ApplicationActivity::active;
    m_backgroundSuspensionTask.cancel();
    for (auto& [id, view] : m_artboards)
        view->setPreviewSuspended(!m_isDocumentPresented, nullptr);
    reload();
    scheduleComponentDetailRefresh(false);
}

void CanvasViewCore::suspendUnleasedViews() {
    for (auto& [id, view] : m_artboards) {
        if (holdsCaptureLease(id)) continue;
        auto still = m_thumbnails.find(id);
        view->setPreviewSuspended(true, still == m_thumbnails.end() ? nullptr : still->second->storedImage());
    }
}

} // namespace morvex
