/*
 * Makes frame views for agents' requests, places them in a host and keeps a record of each until
 * it is released. A worker is known by its address in the map; waiting and releasing both look it
 * up there, so a worker already released is recognised. Web views come from the pool when a worker
 * is made and go back when it is released, marked reusable or not by the caller.
 */
#include "preview/OffscreenFrameAgentWorkers.h"

#include "preview/OffscreenCaptureHost.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewPageQueries.h"

#include <cmath>

namespace morvex {

OffscreenFrameAgentWorkers::OffscreenFrameAgentWorkers(MainQueue& queue, HostProvider hostProvider)
    : m_queue(queue), m_hostProvider(std::move(hostProvider)), m_pool(queue) {}

// Takes down workers nobody released. Their web views are not offered to the pool, which is
// destroyed along with this object.
OffscreenFrameAgentWorkers::~OffscreenFrameAgentWorkers() {
    for (auto& [key, placement] : m_workers) {
        placement.view->releaseWebViewForReuse();
        if (!placement.hostLifetime.expired()) placement.host->remove(*placement.view);
    }
}

Result<std::shared_ptr<CanvasFrameView>> OffscreenFrameAgentWorkers::makeWorker(FrameViewSetup setup,
                                                                                CanvasSize size) {
    OffscreenCaptureHost* host = m_hostProvider ? m_hostProvider() : nullptr;
    // Checked before the pool is asked, so a refusal takes no web view out of it.
    if (!host || !host->isPresented()) return fail(std::string(kNoWindowMessage), "no-capture-host");
    setup.reusingWebView = m_pool.take();
    auto view = std::make_shared<PreviewFrameView>(setup, m_queue);
    // Sizes are rounded up and kept at 1 or more: 0 by 120.2 becomes 1 by 121.
    host->add(*view, std::max(1, static_cast<int>(std::ceil(size.width))),
              std::max(1, static_cast<int>(std::ceil(size.height))));
    // The record shares ownership of the view, so it stays alive in the host even if the caller
    // lets go of it.
    m_workers[view.get()] = Placement{view, host, host->lifetime()};
    return std::shared_ptr<CanvasFrameView>(view);
}

void OffscreenFrameAgentWorkers::waitUntilReady(const std::shared_ptr<CanvasFrameView>& worker,
                                                std::function<void(Result<void>)> done) {
    auto placement = m_workers.find(worker.get());
    if (placement == m_workers.end()) {
        // Posted rather than called, so the caller never gets this answer before waitUntilReady
        // has returned.
        m_queue.post([done = std::move(done)] {
            done(fail("The frame's private view was taken down before its page was ready.",
                      PreviewPageQueries::kCancelledCode));
        });
        return;
    }
    PreviewPageQueries::waitForPreviewReady(placement->second.view->core().shared_from_this(), m_queue,
                                            std::move(done));
}

void OffscreenFrameAgentWorkers::releaseWorker(const std::shared_ptr<CanvasFrameView>& worker,
                                               bool reusable) {
    auto found = m_workers.find(worker.get());
    if (found == m_workers.end()) return;
    // Moved out before the entry is erased: the local keeps the view alive until it has left the
    // host.
    Placement placement = std::move(found->second);
    m_workers.erase(found);
    auto webView = placement.view->releaseWebViewForReuse();
    // A host that went with its window has already let go of the view.
    if (!placement.hostLifetime.expired()) placement.host->remove(*placement.view);
    m_pool.release(std::move(webView), reusable);
}

} // namespace morvex
