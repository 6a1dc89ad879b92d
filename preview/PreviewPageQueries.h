#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace morvex {

class PreviewFrameViewCore;

// Questions a live artboard view's page answers: whether the preview is
// ready, the story's controls, the element under a point and what the page
// reports about itself. None of them changes the page. Each completion runs
// once on the main loop, unless the view goes away first (the readiness wait
// then answers that it was taken down). Main thread only.
struct PreviewPageQueries {
    static constexpr auto kReadinessPollInterval = std::chrono::milliseconds(50);
    static constexpr auto kReadinessTimeout = std::chrono::seconds(30);
    // The code of the error a wait ends with when its view was taken down.
    static constexpr const char* kCancelledCode = "cancelled";

    // Polls the view's own state (no page script) until it is ready. Fails
    // with a failure notice that is not busy (its message, then its details
    // on a line of their own), when the view retires, and after 30 seconds.
    static void waitForPreviewReady(const std::shared_ptr<PreviewFrameViewCore>& view, MainQueue& queue,
                                    std::function<void(Result<void>)> done);

    // The controls the story declares, as the page reads them: "argTypes",
    // "args", "globalTypes", "globals" and "storyGlobals". An empty object
    // when the page gives no usable answer; the page's own error when its
    // Storybook (or the local component's wrapper) is not ready.
    static void readStoryControls(PreviewFrameViewCore& view, const std::string& storyID,
                                  std::function<void(Result<nlohmann::json>)> done);
    // The element a comment at this point of the page's viewport (CSS pixels)
    // is about; none when nothing is there or the page cannot say.
    static void commentElement(PreviewFrameViewCore& view, CanvasPoint point,
                               std::function<void(std::optional<CanvasComment::Element>)> done);
    // What the page reports: location, states, recorded events, text and
    // controls. A page that has not answered after kDiagnosticsPatience
    // (one stuck in a script never does) fails with kPageUnresponsiveCode.
    static constexpr auto kDiagnosticsPatience = std::chrono::seconds(5);
    static void previewDiagnostics(PreviewFrameViewCore& view, MainQueue& queue,
                                   std::function<void(Result<nlohmann::json>)> done);

    // The page scripts and the reading of their answers, apart for tests.
    static std::string storyControlsScript(const std::string& storyID, bool isLocal);
    static Result<nlohmann::json> storyControls(const std::string& answer);
    static std::string commentElementScript(CanvasPoint point);
    static std::optional<CanvasComment::Element> element(const std::string& answer);
    static Result<nlohmann::json> diagnostics(const std::string& answer);
};

} // namespace morvex
