/*
 * Keeps returned web views as a stack, handing out the newest first.
 */
#include "preview/PreviewWorkerPool.h"

namespace morvex {

std::shared_ptr<PooledWebView> PreviewWorkerPool::take() {
    if (m_webViews.empty()) return nullptr;
    auto webView = std::move(m_webViews.back());
    m_webViews.pop_back();
    return webView;
}

void PreviewWorkerPool::release(std::shared_ptr<PooledWebView> webView, bool reusable) {
    if (!webView || !reusable || m_webViews.size() >= kCapacity) return;
    m_webViews.push_back(std::move(webView));
    // Only a view that is kept sets the expiry, and one expiry clears the whole pool; take leaves
    // it untouched.
    m_expiry = m_queue.postAfter(std::chrono::duration_cast<std::chrono::milliseconds>(kIdleLifetime),
                                 [this] { m_webViews.clear(); });
}

} // namespace morvex
