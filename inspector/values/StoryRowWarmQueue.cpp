/*
 * Hands out controls whose inspector rows are to be built ahead of time, and picks which cached
 * rows to drop. The deque keeps the order and the set of ids keeps duplicates out, so both must
 * change together. The two free functions only return ids; removing the rows is left to the
 * caller.
 */
#include "inspector/values/StoryRowWarmQueue.h"

namespace morvex {

void StoryRowWarmQueue::add(const std::vector<StoryControl>& controls,
                            const std::function<bool(const std::string&)>& hasRow) {
    for (const auto& control : controls) {
        if (hasRow(control.id)) continue;
        if (m_pendingIDs.insert(control.id).second) m_pending.push_back(control);
    }
}

std::optional<StoryControl> StoryRowWarmQueue::next(std::size_t cachedRows) {
    if (m_pending.empty() || cachedRows >= kMaxWarmRows) {
        clear();
        return std::nullopt;
    }
    auto control = std::move(m_pending.front());
    m_pending.pop_front();
    // From here on a later add can queue the same id again, unless hasRow reports its row by then.
    m_pendingIDs.erase(control.id);
    return control;
}

void StoryRowWarmQueue::clear() {
    m_pending.clear();
    m_pendingIDs.clear();
}

std::vector<std::string> storyRowsToTrim(const std::vector<CachedStoryRow>& rows, std::size_t limit) {
    std::vector<std::string> dropped;
    std::size_t remaining = rows.size();
    for (const auto& row : rows) {
        // With limit 2 and rows a, b (shown), c, d, a and c are dropped and the loop stops before
        // d.
        if (remaining <= limit) break;
        if (row.shown) continue;
        dropped.push_back(row.id);
        --remaining;
    }
    return dropped;
}

std::vector<std::string> storyRowsToRemove(const std::vector<CachedStoryRow>& rows, bool preservingVisible) {
    std::vector<std::string> dropped;
    for (const auto& row : rows)
        if (!preservingVisible || !row.shown) dropped.push_back(row.id);
    return dropped;
}

} // namespace morvex
