#include "mcp/tools/DesignPageRenderCheck.h"

#include "platform/MainQueue.h"

namespace morvex {

DesignPageToolServices::RenderCheck designPageRenderCheck(MainQueue& queue,
                                                          DesignPageRenderPageFactory pages) {
    return [&queue, pages = std::move(pages)](McpDocument&, const CanvasNode& item,
                                              const std::string& previewURL, double timeoutSeconds,
                                              std::function<void(Result<void>)> done) {
        // The verification lives until it answers; it is let go on a later
        // turn, never inside its own completion.
        auto running = std::make_shared<std::shared_ptr<DesignPageRenderVerifier>>();
        *running = DesignPageRenderVerifier::verify(
            pages, queue, previewURL, item.width, item.height, timeoutSeconds,
            [&queue, running, done = std::move(done)](Result<void> outcome) {
                queue.post([finished = std::move(*running)] {});
                done(std::move(outcome));
            });
    };
}

} // namespace morvex
