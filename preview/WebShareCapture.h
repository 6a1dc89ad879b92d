#pragma once

#include "document/CanvasGeometry.h"
#include "preview/PreviewCaptureService.h"
#include "preview/PreviewWorkerPool.h"
#include "workspace/client/WorkspaceWebCapture.h"

#include <functional>
#include <memory>

namespace morvex {

class MainQueue;
class OffscreenCaptureHost;

// Renders the frames of a canvas being published as a web link: each node in
// a private capture view (a live artboard view in snapshot-worker mode, shown
// from its captured markup when it has one) laid out in an
// OffscreenCaptureHost, its page read back as script-free markup, then every
// asset it links put inside the markup off the main loop. Web views of HTML
// frames that captured cleanly are kept in a small pool for the next frame.
// The link preview's screenshot comes from `screenshots`.
//
// Main thread only; `queue` outlives it, and so does every host the provider
// hands out (or its lifetime says it is gone).
class WebShareCapture final : public WorkspaceWebCapture {
  public:
    using HostProvider = std::function<OffscreenCaptureHost*()>;

    WebShareCapture(MainQueue& queue, HostProvider hostProvider,
                    std::shared_ptr<PreviewCaptureService> screenshots);
    ~WebShareCapture() override;
    WebShareCapture(const WebShareCapture&) = delete;
    WebShareCapture& operator=(const WebShareCapture&) = delete;

    void pausedHTML(const CanvasNode& node, std::optional<std::string> staticHTML,
                    const WorkspaceWebRendering& rendering, Completion<std::string> done) override;
    void screenshot(const CanvasNode& node, const WorkspaceWebRendering& rendering,
                    Completion<std::vector<std::uint8_t>> done) override;

    // What its captures share; they hold it while they run, so a capture
    // under way when this object goes finishes safely.
    struct Shared {
        Shared(MainQueue& queue, HostProvider provider)
            : queue(queue), hostProvider(std::move(provider)), pool(queue) {}
        MainQueue& queue;
        HostProvider hostProvider;
        PreviewWorkerPool pool;
    };

    const PreviewWorkerPool& pool() const { return m_shared->pool; }

  private:
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<PreviewCaptureService> m_screenshots;
};

} // namespace morvex
