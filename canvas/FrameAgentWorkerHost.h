#pragma once

#include "canvas/CanvasFrameView.h"
#include "document/CanvasGeometry.h"
#include "platform/Error.h"

#include <functional>
#include <memory>
#include <string_view>

namespace morvex {

// Where an agent's request into an HTML frame runs when the item has no
// ready live page, and every edit runs: a private frame view of the item,
// laid out out of sight in a window on screen (a web view stalls anywhere
// else), never part of the canvas. The widget layer implements it; a
// request holds it until its worker is released. Main thread only.
class FrameAgentWorkerHost {
  public:
    // Why no copy can be made while no window shows.
    static constexpr std::string_view kNoWindowMessage =
        "HTML frames cannot be read or edited while no Morvex window is on screen. Show a document window "
        "and "
        "try again.";

    virtual ~FrameAgentWorkerHost() = default;

    // A new frame view for `setup`, whose web view the host may take from
    // its pool, laid out at `size` points. Fails, saying so, when no window
    // on screen can hold it.
    virtual Result<std::shared_ptr<CanvasFrameView>> makeWorker(FrameViewSetup setup, CanvasSize size) = 0;
    // Answers exactly once: when the worker's page is ready, or why it will
    // not be (also when it is released first).
    virtual void waitUntilReady(const std::shared_ptr<CanvasFrameView>& worker,
                                std::function<void(Result<void>)> done) = 0;
    // Takes the worker down. Its web view goes back to the pool only when
    // `reusable`: a page that was part of a failure may be broken.
    virtual void releaseWorker(const std::shared_ptr<CanvasFrameView>& worker, bool reusable) = 0;
};

} // namespace morvex
