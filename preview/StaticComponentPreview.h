#pragma once

#include "platform/Error.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

class MainQueue;
class PreviewFrameViewCore;

// A rendered component page kept as markup: one self-contained HTML document
// that later views of the item show instead of running the component.
struct StaticComponentPreview {
    // The body of an async page function, run in the live page's own world,
    // that answers the page as a script-free document.
    static const std::string& captureScript();
    // The document in the script's answer (JSON text); none when the answer
    // is not a string.
    static std::optional<std::string> capturedMarkup(std::string_view answer);

    // How long the capture script may take once the preview is ready.
    static constexpr auto kMarkupPatience = std::chrono::seconds(30);

    // The page of `view`, paused, as still markup for publishing: once the
    // preview is ready, the capture script's document. Fails with the wait's
    // error, the script's error, when the page answers no document, and when
    // it has not answered within kMarkupPatience. `done` runs once, on the
    // main loop.
    static void capturePausedHTML(const std::shared_ptr<PreviewFrameViewCore>& view, MainQueue& queue,
                                  std::function<void(Result<std::string>)> done);
};

} // namespace morvex
