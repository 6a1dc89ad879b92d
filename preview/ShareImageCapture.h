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
// the main loop: a page that stops answering (one busy in a script answers
// nothing at all) fails the capture at its answer deadline rather than
// leaving its caller waiting.
struct ShareImageCapture {
    using Completion = std::function<void(Result<std::shared_ptr<const StillImage>>)>;

    static constexpr auto kLoadPollInterval = std::chrono::milliseconds(50);
    static constexpr auto kLoadTimeout = std::chrono::seconds(30);
    // Settling fonts and images, two frames and drawing the snapshot.
    static constexpr auto kFinishAllowance = std::chrono::seconds(10);
    static constexpr const char* kTimeoutCode = "capture-timeout";

    // Just longer than everything a capture may wait for: loading or
    // readiness, the caller's selector and delay, and finishing. Without a
    // wait of the caller's it stays well inside the minute an agent's
    // request is commonly given.
    static std::chrono::milliseconds answerDeadline(const std::optional<PreviewCaptureWait>& wait);

    static void capture(const std::shared_ptr<PreviewFrameViewCore>& view, bool isSnapshotWorker,
                        MainQueue& queue, int pixelWidth, const std::optional<PreviewCaptureWait>& wait,
                        Completion done);
};

} // namespace morvex
