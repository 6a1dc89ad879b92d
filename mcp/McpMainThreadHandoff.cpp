#include "mcp/McpMainThreadHandoff.h"

namespace morvex {

// Only a piece that finds nothing waiting posts a batch; a batch takes one
// piece at a time under the lock, so one still running may take a piece
// whose own batch then finds nothing left: none runs twice or is left.
// While held no batch is posted; releasing posts the one batch for what waits.
void McpMainThreadHandoff::post(std::function<void()> work) {
    bool first = false;
    {
        std::lock_guard lock(m_pending->mutex);
        first = m_pending->work.empty() && !m_pending->held;
        m_pending->work.push_back(std::move(work));
    }
    if (first) postBatch();
}

void McpMainThreadHandoff::release() {
    bool waiting = false;
    {
        std::lock_guard lock(m_pending->mutex);
        if (!m_pending->held) return;
        m_pending->held = false;
        waiting = !m_pending->work.empty();
    }
    if (waiting) postBatch();
}

void McpMainThreadHandoff::postBatch() {
    m_mainQueue.post([pending = m_pending, &queue = m_mainQueue] { runBatch(pending, queue); });
}

// A batch runs for a few milliseconds at most and leaves the rest to a turn
// of its own, so a frame due meanwhile is drawn in between.
void McpMainThreadHandoff::runBatch(const std::shared_ptr<Pending>& pending, MainQueue& queue) {
    auto until = std::chrono::steady_clock::now() + kLongestBatch;
    while (true) {
        std::function<void()> piece;
        {
            std::lock_guard lock(pending->mutex);
            if (pending->work.empty()) return;
            if (std::chrono::steady_clock::now() >= until) break;
            piece = std::move(pending->work.front());
            pending->work.pop_front();
        }
        piece();
    }
    queue.post([pending, &queue] { runBatch(pending, queue); });
}

} // namespace morvex
