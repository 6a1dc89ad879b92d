#pragma once

#include "canvas/FrameAgentWorkerHost.h"
#include "preview/PreviewWorkerPool.h"

#include <functional>
#include <map>
#include <memory>

namespace morvex {

class MainQueue;
class OffscreenCaptureHost;
class PreviewFrameView;

// The private frame views agents' requests into HTML frames run in: live
// artboard views laid out in an OffscreenCaptureHost of a window on screen,
// whose web views are kept in a small pool between requests. Main thread
// only; `queue` outlives it, and so does every host the provider hands out
// (or its lifetime says it is gone).
class OffscreenFrameAgentWorkers final : public FrameAgentWorkerHost {
  public:
    // Answers the host to render in, or none.
    using HostProvider = std::function<OffscreenCaptureHost*()>;

    OffscreenFrameAgentWorkers(MainQueue& queue, HostProvider hostProvider);
    ~OffscreenFrameAgentWorkers() override;
    OffscreenFrameAgentWorkers(const OffscreenFrameAgentWorkers&) = delete;
    OffscreenFrameAgentWorkers& operator=(const OffscreenFrameAgentWorkers&) = delete;

    Result<std::shared_ptr<CanvasFrameView>> makeWorker(FrameViewSetup setup, CanvasSize size) override;
    void waitUntilReady(const std::shared_ptr<CanvasFrameView>& worker,
                        std::function<void(Result<void>)> done) override;
    void releaseWorker(const std::shared_ptr<CanvasFrameView>& worker, bool reusable) override;

    const PreviewWorkerPool& pool() const { return m_pool; }
    std::size_t workerCount() const { return m_workers.size(); }

  private:
    struct Placement {
        std::shared_ptr<PreviewFrameView> view;
        OffscreenCaptureHost* host;
        std::weak_ptr<const void> hostLifetime;
    };

    MainQueue& m_queue;
    HostProvider m_hostProvider;
    PreviewWorkerPool m_pool;
    std::map<const CanvasFrameView*, Placement> m_workers;
};

} // namespace morvex
