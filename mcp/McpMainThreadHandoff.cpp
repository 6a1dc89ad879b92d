#include "mcp/McpMainThreadHandoff.h"

namespace morvex {

// Only the first piece of a batch posts: the batch, once it runs, takes
// whatever has been handed over by then under the lock, and a piece handed
// over after that finds the list empty again and posts the next batch.
void McpMainThreadHandoff::post(std::function<void()> work) {
    bool first = false;
    {
        std::lock_guard lock(m_pending->mutex);
        first = m_pending->work.empty();
        m_pending->work.push_back(std::move(work));
    }
    if (!first) return;
    m_mainQueue.post([pending = m_pending] {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(pending->mutex);
            batch.swap(pending->work);
        }
        for (auto& piece : batch)
            piece();
    });
}

} // namespace morvex
