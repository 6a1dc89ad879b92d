#pragma once

#include "platform/MainQueue.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// The key of the latest copy, shown as "Copied" on the button that made it.
// Each copy's mark lasts two seconds; an older copy's expiry never clears a
// newer copy of another key. Main thread only.
class CopyMark {
  public:
    static constexpr std::chrono::milliseconds kDuration{2000};

    explicit CopyMark(MainQueue& queue) : m_queue(queue) {}
    CopyMark(const CopyMark&) = delete;
    CopyMark& operator=(const CopyMark&) = delete;

    const std::optional<std::string>& key() const { return m_key; }
    bool shows(const std::string& key) const { return m_key == key; }
    // Marks `key` now and lets this copy's mark expire after kDuration.
    void mark(std::string key);
    // Marks `key` until something clears or replaces it, with no expiry.
    void hold(std::string key);
    // Navigation forgets the mark at once.
    void clear();

    // Told whenever the key changes.
    std::function<void()> onChange;

  private:
    void set(std::optional<std::string> key);

    MainQueue& m_queue;
    std::optional<std::string> m_key;
    // One expiry per copy; each clears only its own key.
    std::vector<Timer> m_expiries;
};

} // namespace morvex
