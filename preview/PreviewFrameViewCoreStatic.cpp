#include "preview/PreviewFrameViewCore.h"
#include "preview/StaticComponentPreview.h"

namespace morvex {

bool PreviewFrameViewCore::canMakeStaticPreview() const {
    return m_view.staticPreviewRequested() && m_livePreviewEnabled && !m_isHTMLPreview &&
           !m_presentation.showsCachedHTML() && !m_isPlaying && !ownsInteraction() &&
           !m_staticPreviewRejected;
}

void PreviewFrameViewCore::staticPreviewRequestDidChange(bool requested) {
    if (requested) {
        // The snapshot's capture step makes the static page.
        if (m_presentation.isReady() && !m_presentation.showsCachedHTML()) scheduleSnapshot();
        return;
    }
    if (!m_presentation.isRetired() && m_presentation.showsCachedHTML() && m_lastStoryURL)
        loadStoryURL(*m_lastStoryURL);
}

void PreviewFrameViewCore::captureStaticMarkup(TaskSlot::Ticket ticket, int generation,
                                               std::shared_ptr<const StillImage> image) {
    std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
    m_webView->callAsyncJavaScript(StaticComponentPreview::captureScript(), [weak, ticket, generation, image](
                                                                                Result<std::string> answer) {
        if (auto self = weak.lock()) self->staticMarkupCaptured(ticket, generation, image, std::move(answer));
    });
}

void PreviewFrameViewCore::staticMarkupCaptured(TaskSlot::Ticket ticket, int generation,
                                                std::shared_ptr<const StillImage> image,
                                                Result<std::string> answer) {
    if (!m_snapshotTask.isCurrent(ticket)) return;
    m_snapshotTask.finish(ticket);
    if (generation != m_renderGeneration) return;
    // A capture that fails or answers no document leaves the live page in place.
    std::optional<std::string> html;
    if (answer) html = StaticComponentPreview::capturedMarkup(*answer);
    if (html && canMakeStaticPreview()) {
        if (m_view.callbacks.onStaticHTMLReady) m_view.callbacks.onStaticHTMLReady(*html);
        if (!m_isSnapshotWorker) useStaticPreview(*html);
    }
    reportThumbnail(std::move(image));
}

void PreviewFrameViewCore::useStaticPreview(const std::string& html) {
    if (!canMakeStaticPreview() || !m_presentation.isReady()) return;
    ++m_renderGeneration;
    // The live page stays in front until the still one has drawn.
    replaceBrowser(true);
    std::optional<std::string> base;
    if (m_lastStoryURL && isLoadableURL(*m_lastStoryURL)) base = m_lastStoryURL;
    m_webView->loadHTML(html, base);
}

void PreviewFrameViewCore::rejectStaticPreview() {
    if (!m_presentation.showsCachedHTML()) return;
    if (m_representationCover) {
        // The live page was kept: it comes back as it was.
        detachBrowser(*m_webView);
        m_webView = std::move(m_representationCover);
        m_representationCover.reset();
        m_staticPreviewRejected = true;
        m_webView->setDelegate(this);
        m_designEditorBridge->attach(m_webView);
        m_designEditorBridge->documentDidLoad();
        // The restored page was already shown; its scripts and handler are
        // those of the runtime surface, so the surface changes first.
        m_presentation = {m_presentation.isRetired() ? PreviewPresentation::Phase::retired
                                                     : PreviewPresentation::Phase::ready,
                          PreviewPresentation::Surface::runtime};
        m_documentRendered = true;
        installControlOverrides(m_livePreviewEnabled);
        showBrowsers();
        updateNativeFocusPolicy();
        showNotice(m_connectionNotice);
        return;
    }
    m_loadingPreviewImage = m_lastGoodImage;
    if (!m_presentation.isRetired() && m_lastStoryURL) loadStoryURL(*m_lastStoryURL);
    // The failed static page is not worth keeping in front.
    if (m_representationCover) {
        detachBrowser(*m_representationCover);
        m_representationCover.reset();
        showBrowsers();
    }
    m_staticPreviewRejected = true;
    showNotice(std::nullopt);
}

} // namespace morvex
