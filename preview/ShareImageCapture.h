#pragma once

#include "canvas/CanvasImages.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "preview/PreviewCaptureWait.h"

#include <functional>
#include <memory>
#include <optional>

namespace morvex {

class PreviewFrameViewCore;

// Turns the page of a live artboard view into one still picture `pixelWidth`
// pixels wide, never half-loaded: it waits for the preview to be ready (or,
// for other pages, loaded), for the caller's wait, for fonts and images to
// settle and for two frames, and in capture views shows finite animations in
// their final state before and after settling. The completion runs once on
// the main loop: a page that stops answering fails the capture after
// kAnswerDeadline rather than leaving its caller waiting.
struct ShareImageCapture {
    using Completion = std::function<void(Result<std::shared_ptr<const StillImage>>)>;

    static constexpr auto kLoadPollInterval = std::chrono::milliseconds(50);
    static constexpr auto kLoadTimeout = std::chrono::seconds(30);
    // Longer than the longest wait a capture may ask for: readiness, the
    // selector's timeout, its delay and settling.
    static constexpr auto kAnswerDeadline = std::chrono::seconds(90);

    static void capture(const std::shared_ptr<PreviewFrameViewCore>& view, bool isSnapshotWorker,
                        MainQueue& queue, int pixelWidth, const std::optional<PreviewCaptureWait>& wait,
                        Completion done);
};

} // namespace morvex
