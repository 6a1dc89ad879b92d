#pragma once

#include <chrono>
#include <optional>

namespace morvex {

// Failed captures of one component: retried 10 s after the first failure and
// 20 s after the second, and not again after the third.
class ComponentPreviewRetryState {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static constexpr int kFailureLimit = 3;

    // Ignored while an earlier retry time lies ahead, and once the limit is reached.
    void recordFailure(TimePoint now);
    // No more retries: the failure is final.
    void giveUp() {
        m_failures = kFailureLimit;
        m_retryAt.reset();
    }

    int failures() const { return m_failures; }
    const std::optional<TimePoint>& retryAt() const { return m_retryAt; }

  private:
    int m_failures = 0;
    std::optional<TimePoint> m_retryAt;
};

} // namespace morvex
