#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"
#include "preview/PreviewCaptureContext.h"
#include "preview/PreviewWorkerPool.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

class MainQueue;
class OffscreenCaptureHost;
class PreviewFrameView;
class PreviewFrameViewCore;

// The host a capture is laid out in, when `provider` gives one that is on
// screen; otherwise the failure that says a window must be shown.
Result<OffscreenCaptureHost*> presentedCaptureHost(const std::function<OffscreenCaptureHost*()>& provider);

// One private capture view: built for one capture of `node`, laid out out of
// sight in `host`, and taken down after it. With `usesPool`, an HTML frame's
// web view comes from `pool` and goes back to it. `staticHTML`, when given,
// is shown instead of loading the page live.
class OffscreenCaptureView {
  public:
    OffscreenCaptureView(std::shared_ptr<PreviewWorkerPool> pool, MainQueue& queue,
                         OffscreenCaptureHost& host, const CanvasNode& node,
                         const PreviewCaptureContext& context, bool usesPool,
                         std::optional<std::string> staticHTML = std::nullopt);
    ~OffscreenCaptureView();
    OffscreenCaptureView(const OffscreenCaptureView&) = delete;
    OffscreenCaptureView& operator=(const OffscreenCaptureView&) = delete;

    std::shared_ptr<PreviewFrameViewCore> core() const;

    // Retires the view. A page that failed may be broken, so only the web
    // view of a successful capture is offered to the next one.
    void release(bool captureSucceeded);

  private:
    std::shared_ptr<PreviewWorkerPool> m_pool;
    OffscreenCaptureHost* m_host;
    std::weak_ptr<const void> m_hostLifetime;
    bool m_usesPool;
    std::shared_ptr<PreviewFrameView> m_view;
};

} // namespace morvex
