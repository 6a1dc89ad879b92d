/*
 * Each counted failure lengthens the wait by ten seconds, until the limit clears the retry time
 * for good.
 */
#include "canvas/ComponentPreviewRetryState.h"

namespace morvex {

void ComponentPreviewRetryState::recordFailure(TimePoint now) {
    if (m_retryAt && *m_retryAt > now) return;
    if (m_failures >= kFailureLimit) return;
    ++m_failures;
    if (m_failures < kFailureLimit)
        m_retryAt = now + std::chrono::seconds(10 * m_failures);
    else
        m_retryAt.reset();
}

} // namespace morvex
