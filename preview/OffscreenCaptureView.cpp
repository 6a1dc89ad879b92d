/*
 * Builds a frame view for one capture, lays it out in the host and feeds it the frame's content,
 * then takes it apart again. The constructor places the view in the host before its first update.
 * Releasing goes in a fixed order: web view out of the frame view, frame view off the host, web
 * view to the pool. The destructor releases as a failure, which does nothing after an explicit
 * release.
 */
#include "preview/OffscreenCaptureView.h"

#include "preview/OffscreenCaptureHost.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewFrameViewCore.h"

#include <cmath>

namespace morvex {

Result<OffscreenCaptureHost*> presentedCaptureHost(const std::function<OffscreenCaptureHost*()>& provider) {
    OffscreenCaptureHost* host = provider ? provider() : nullptr;
    if (!host || !host->isPresented())
        return fail("Captures need a Morvex window on screen. Show a document window and try again.",
                    "no-capture-host");
    return host;
}

OffscreenCaptureView::OffscreenCaptureView(std::shared_ptr<PreviewWorkerPool> pool, MainQueue& queue,
                                           OffscreenCaptureHost& host, const CanvasNode& node,
                                           const PreviewCaptureContext& context, bool usesPool,
                                           std::optional<std::string> staticHTML)
    : m_pool(std::move(pool)), m_host(&host), m_hostLifetime(host.lifetime()),
      m_usesPool(usesPool && std::holds_alternative<HTMLArtboardContent>(node.content)) {
    FrameViewSetup setup;
    setup.item = node;
    // Only frames with HTML content use the pool, whatever the caller asked for; release() goes by
    // the same flag.
    if (m_usesPool) setup.reusingWebView = m_pool->take();
    setup.staticHTML = std::move(staticHTML);
    setup.snapshotWorker = true;
    setup.canvasRenderingScale = 4;
    setup.canvasGlobals = context.globals;
    m_view = std::make_shared<PreviewFrameView>(setup, queue);
    // Rounded up so that no part of a pixel row is cut off: a frame 300.5 high with a title of 24
    // is laid out 325 high.
    host.add(*m_view, static_cast<int>(std::ceil(node.width)),
             static_cast<int>(std::ceil(node.height + node.canvasTitleHeight())));
    FrameViewUpdate update;
    update.item = node;
    update.scale = 1;
    update.canvasGlobals = context.globals;
    update.designSystemBaseURL = context.projectRoot;
    update.assetRepositoryRoot = context.repositoryRoot;
    m_view->update(update);
}

OffscreenCaptureView::~OffscreenCaptureView() {
    release(false);
}

std::shared_ptr<PreviewFrameViewCore> OffscreenCaptureView::core() const {
    return m_view ? m_view->core().shared_from_this() : nullptr;
}

void OffscreenCaptureView::release(bool captureSucceeded) {
    if (!m_view) return;
    // Moved to a local first, so that a second release returns at once and core() answers null
    // from here on.
    auto view = std::move(m_view);
    m_view = nullptr;
    auto webView = view->releaseWebViewForReuse();
    // A host that went with its window has already let go of the view.
    if (!m_hostLifetime.expired()) m_host->remove(*view);
    if (m_usesPool) m_pool->release(std::move(webView), captureSucceeded);
}

} // namespace morvex
