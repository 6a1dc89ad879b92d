#include "preview/WebShareCapture.h"

#include "platform/MainQueue.h"
#include "preview/FrameAssetSnapshot.h"
#include "preview/OffscreenCaptureHost.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/StaticComponentPreview.h"

#include <cmath>
#include <thread>

namespace morvex {

namespace {

bool isHTMLFrame(const CanvasNode& node) {
    return std::holds_alternative<HTMLArtboardContent>(node.content);
}

PreviewCaptureContext captureContextOf(const WorkspaceWebRendering& rendering) {
    return {rendering.globals, rendering.projectRoot, rendering.repositoryRoot};
}

// The view one frame is captured in, from building to taking down. Only an
// HTML frame's web view may come from the pool and go back to it.
class PublishCaptureView {
  public:
    PublishCaptureView(std::shared_ptr<WebShareCapture::Shared> shared, OffscreenCaptureHost& host,
                       const CanvasNode& node, std::optional<std::string> staticHTML,
                       const WorkspaceWebRendering& rendering)
        : m_shared(std::move(shared)), m_host(&host), m_hostLifetime(host.lifetime()),
          m_usesPool(isHTMLFrame(node)) {
        FrameViewSetup setup;
        setup.item = node;
        if (m_usesPool) setup.reusingWebView = m_shared->pool.take();
        setup.staticHTML = std::move(staticHTML);
        setup.snapshotWorker = true;
        setup.canvasRenderingScale = 4;
        setup.canvasGlobals = rendering.globals;
        m_view = std::make_shared<PreviewFrameView>(setup, m_shared->queue);
        host.add(*m_view, static_cast<int>(std::ceil(node.width)),
                 static_cast<int>(std::ceil(node.height + node.canvasTitleHeight())));
        FrameViewUpdate update;
        update.item = node;
        update.scale = 1;
        update.canvasGlobals = rendering.globals;
        update.designSystemBaseURL = rendering.projectRoot;
        update.assetRepositoryRoot = rendering.repositoryRoot;
        m_view->update(update);
    }
    ~PublishCaptureView() { release(false); }
    PublishCaptureView(const PublishCaptureView&) = delete;
    PublishCaptureView& operator=(const PublishCaptureView&) = delete;

    std::shared_ptr<PreviewFrameViewCore> core() const {
        return m_view ? m_view->core().shared_from_this() : nullptr;
    }

    // A page that failed may be broken, so only the web view of a clean
    // capture is offered to the next frame.
    void release(bool captured) {
        if (!m_view) return;
        auto view = std::move(m_view);
        m_view = nullptr;
        auto webView = view->releaseWebViewForReuse();
        // A host that went with its window has already let go of the view.
        if (!m_hostLifetime.expired()) m_host->remove(*view);
        if (m_usesPool) m_shared->pool.release(std::move(webView), captured);
    }

  private:
    std::shared_ptr<WebShareCapture::Shared> m_shared;
    OffscreenCaptureHost* m_host;
    std::weak_ptr<const void> m_hostLifetime;
    bool m_usesPool;
    std::shared_ptr<PreviewFrameView> m_view;
};

// Reads linked files and downloads linked assets, which blocks, on a worker;
// the answer comes back on the main loop.
void inlineAssetsInBackground(MainQueue& queue, std::string html, std::optional<std::filesystem::path> root,
                              WorkspaceWebCapture::Completion<std::string> done) {
    std::thread([&queue, html = std::move(html), root = std::move(root), done = std::move(done)]() mutable {
        auto inlined = FrameAssetSnapshot::snapshot(html, root);
        queue.post(
            [done = std::move(done), inlined = std::move(inlined)]() mutable { done(std::move(inlined)); });
    }).detach();
}

} // namespace

WebShareCapture::WebShareCapture(MainQueue& queue, HostProvider hostProvider,
                                 std::shared_ptr<PreviewCaptureService> screenshots)
    : m_shared(std::make_shared<Shared>(queue, std::move(hostProvider))),
      m_screenshots(std::move(screenshots)) {}

WebShareCapture::~WebShareCapture() = default;

void WebShareCapture::pausedHTML(const CanvasNode& node, std::optional<std::string> staticHTML,
                                 const WorkspaceWebRendering& rendering, Completion<std::string> done) {
    auto shared = m_shared;
    OffscreenCaptureHost* host = shared->hostProvider ? shared->hostProvider() : nullptr;
    if (!host || !host->isPresented()) {
        shared->queue.post([done = std::move(done)] {
            done(fail("Captures need a Morvex window on screen. Show a document window and try again.",
                      "no-capture-host"));
        });
        return;
    }
    auto view = std::make_shared<PublishCaptureView>(shared, *host, node, std::move(staticHTML), rendering);
    auto root = rendering.repositoryRoot ? rendering.repositoryRoot : rendering.projectRoot;
    StaticComponentPreview::capturePausedHTML(
        view->core(), shared->queue,
        [shared, view, root = std::move(root), done = std::move(done)](Result<std::string> html) mutable {
            // The view's own callbacks are still on the stack: it is taken
            // down from a fresh turn of the loop.
            shared->queue.post([shared, view, root = std::move(root), done = std::move(done),
                                html = std::move(html)]() mutable {
                view->release(html.has_value());
                if (!html) return done(std::unexpected(std::move(html).error()));
                inlineAssetsInBackground(shared->queue, std::move(*html), std::move(root), std::move(done));
            });
        });
}

void WebShareCapture::screenshot(const CanvasNode& node, const WorkspaceWebRendering& rendering,
                                 Completion<std::vector<std::uint8_t>> done) {
    if (!m_screenshots) {
        m_shared->queue.post([done = std::move(done)] { done(fail("Screenshots are not available here.")); });
        return;
    }
    m_screenshots->screenshot(node, captureContextOf(rendering), 1, std::nullopt, std::nullopt,
                              std::move(done));
}

} // namespace morvex
