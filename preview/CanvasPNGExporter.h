#pragma once

#include "preview/PreviewCaptureService.h"
#include "preview/PreviewWorkerPool.h"

#include <functional>
#include <memory>

namespace morvex {

class MainQueue;
class OffscreenCaptureHost;

// Renders canvas items to PNG through private capture views (live artboard
// views in snapshot-worker mode, built fresh per capture and laid out in an
// OffscreenCaptureHost), then redraws the captures into a bitmap of exact,
// bounded size and encodes it off the main thread. Web views of successful
// HTML-frame captures are kept in a small pool for the next capture.
//
// Main thread only; `queue` outlives the exporter, and so does every host
// the provider hands out.
class CanvasPNGExporter final : public PreviewCaptureService {
  public:
    // Answers the host to render in: one in a window on screen, or none.
    using HostProvider = std::function<OffscreenCaptureHost*()>;

    CanvasPNGExporter(MainQueue& queue, HostProvider hostProvider);
    ~CanvasPNGExporter() override;
    CanvasPNGExporter(const CanvasPNGExporter&) = delete;
    CanvasPNGExporter& operator=(const CanvasPNGExporter&) = delete;

    void screenshot(const CanvasNode& node, const PreviewCaptureContext& context, double scale,
                    const std::optional<CanvasRect>& crop, const std::optional<PreviewCaptureWait>& wait,
                    PNGCompletion done) override;
    void diagnostics(const CanvasNode& node, const PreviewCaptureContext& context,
                     const PreviewCaptureWait& wait, DiagnosticsCompletion done) override;
    void exportPNG(const std::vector<CanvasNode>& nodes, const std::vector<Uuid>& selection,
                   const PreviewCaptureContext& context, PNGCompletion done) override;

    const PreviewWorkerPool& pool() const { return m_shared->pool; }

    // What the exporter's runs share; they hold it while they run, so a
    // capture under way when the exporter goes finishes safely.
    struct Shared {
        Shared(MainQueue& queue, HostProvider provider)
            : queue(queue), hostProvider(std::move(provider)), pool(queue) {}
        MainQueue& queue;
        HostProvider hostProvider;
        PreviewWorkerPool pool;
    };

  private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace morvex
