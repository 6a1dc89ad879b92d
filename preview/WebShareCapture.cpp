/*
 * Captures canvas nodes for publishing, as HTML or as a screenshot. For HTML, a node is rendered
 * in an offscreen view, its paused page is read back, the view is released on a later turn of the
 * main loop, and a worker thread then puts the linked assets into the markup. The callbacks up to
 * that point hold the shared state, so it can outlast the capture object. Screenshots are passed
 * on to the capture service.
 */
#include "preview/WebShareCapture.h"

#include "platform/MainQueue.h"
#include "preview/FrameAssetSnapshot.h"
#include "preview/OffscreenCaptureHost.h"
#include "preview/OffscreenCaptureView.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/StaticComponentPreview.h"

#include <cmath>
#include <thread>

namespace morvex {

namespace {

PreviewCaptureContext captureContextOf(const WorkspaceWebRendering& rendering) {
    return {rendering.globals, rendering.projectRoot, rendering.repositoryRoot};
}

// Reads linked files and downloads linked assets, which blocks, on a worker;
// the answer comes back on the main loop.
void inlineAssetsInBackground(MainQueue& queue, std::string html, std::optional<std::filesystem::path> root,
                              WorkspaceWebCapture::Completion<std::string> done) {
    // The thread is detached and holds `queue` by reference, so the queue must outlive it. `done`
    // only travels through the worker and is called from the posted task.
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
    auto host = presentedCaptureHost(shared->hostProvider);
    if (!host) {
        // Posted rather than called, so `done` does not run before this function has returned.
        shared->queue.post([done = std::move(done), error = host.error()] { done(std::unexpected(error)); });
        return;
    }
    // The pool pointer shares ownership of the whole shared block, so the pool exists for as long
    // as the view holds it.
    auto view = std::make_shared<OffscreenCaptureView>(
        std::shared_ptr<PreviewWorkerPool>(shared, &shared->pool), shared->queue, **host, node,
        captureContextOf(rendering), true, std::move(staticHTML));
    auto root = rendering.repositoryRoot ? rendering.repositoryRoot : rendering.projectRoot;
    // The callback's copy of `view` keeps the view alive until the page has answered.
    StaticComponentPreview::capturePausedHTML(
        view->core(), shared->queue,
        [shared, view, root = std::move(root), done = std::move(done)](Result<std::string> html) mutable {
            // The view's own callbacks are still on the stack: it is taken
            // down from a fresh turn of the loop.
            shared->queue.post([shared, view, root = std::move(root), done = std::move(done),
                                html = std::move(html)]() mutable {
                // The view learns whether the capture succeeded before `html` is moved from below.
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
