#pragma once

#include "storybook/StoryControls.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace morvex {

// The controls waiting to have their inspector rows built ahead of time,
// first in first out, each id once. Building ahead stops at a ceiling of
// cached rows, so warming never grows the cache past what one long story
// needs on screen.
class StoryRowWarmQueue {
  public:
    static constexpr std::size_t kMaxWarmRows = 64;
    // One row per step; a step is one row's construction, then the main loop
    // is free for this long.
    static constexpr std::chrono::milliseconds kStep{16};

    // Queues every control that has no row yet and is not queued already.
    void add(const std::vector<StoryControl>& controls,
             const std::function<bool(const std::string&)>& hasRow);
    // The next control to build, or none when the queue ran out or the cache
    // holds `kMaxWarmRows`; then the queue is emptied.
    std::optional<StoryControl> next(std::size_t cachedRows);
    void clear();

    std::size_t size() const { return m_pending.size(); }
    bool empty() const { return m_pending.empty(); }

  private:
    std::deque<StoryControl> m_pending;
    std::unordered_set<std::string> m_pendingIDs;
};

// One cached row as trimming sees it.
struct CachedStoryRow {
    std::string id;
    // In a list and not hidden.
    bool shown = false;
};

// The ids to drop, in the order given, until at most `limit` rows remain;
// shown rows are never dropped, so more than `limit` may stay.
std::vector<std::string> storyRowsToTrim(const std::vector<CachedStoryRow>& rows, std::size_t limit);

// The ids to drop when the cache is emptied: every row, or all but the shown
// ones.
std::vector<std::string> storyRowsToRemove(const std::vector<CachedStoryRow>& rows, bool preservingVisible);

} // namespace morvex
