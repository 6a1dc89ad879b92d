#pragma once

#include "canvas/CanvasImages.h"
#include "platform/MainQueue.h"

#include <chrono>
#include <memory>
#include <vector>

namespace morvex {

// Web views of finished HTML-frame captures, kept warm so that a burst of
// captures of HTML frames does not pay for a new web view each time. Holds
// at most two, and empties itself 15 seconds after the last return. Main
// thread only.
class PreviewWorkerPool {
  public:
    static constexpr std::size_t kCapacity = 2;
    static constexpr auto kIdleLifetime = std::chrono::seconds(15);

    explicit PreviewWorkerPool(MainQueue& queue) : m_queue(queue) {}

    // The most recently returned web view, removed from the pool; none when empty.
    std::shared_ptr<PooledWebView> take();
    // Keeps a capture's web view when the capture succeeded and there is
    // room; a page that failed may be broken, so it is never offered again.
    void release(std::shared_ptr<PooledWebView> webView, bool reusable);

    std::size_t size() const { return m_webViews.size(); }

  private:
    MainQueue& m_queue;
    std::vector<std::shared_ptr<PooledWebView>> m_webViews;
    Timer m_expiry;
};

} // namespace morvex
