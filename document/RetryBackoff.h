#pragma once

#include <algorithm>
#include <chrono>

namespace morvex {

// The wait before a write that failed (a full disk) is tried again: short at
// first, so the work lands soon after space comes back, and longer while it
// does not, so a disk that stays full is not asked many times a second.
class RetryBackoff {
  public:
    static constexpr std::chrono::milliseconds kFirst{500};
    static constexpr std::chrono::milliseconds kLongest{4000};

    std::chrono::milliseconds next() {
        auto wait = m_next;
        m_next = std::min(m_next * 2, kLongest);
        return wait;
    }
    void reset() { m_next = kFirst; }

  private:
    std::chrono::milliseconds m_next = kFirst;
};

} // namespace morvex
