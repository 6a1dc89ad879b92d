#pragma once

#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

class PreviewBrowser;

// What a caller asks a capture to wait for besides readiness: a CSS selector
// that must match a drawn element, and a delay after it (or, without a
// selector, before the capture). Valid by construction.
class PreviewCaptureWait {
  public:
    static constexpr double kMaximumMilliseconds = 10000;
    static constexpr double kMinimumTimeoutSeconds = 0.1;
    static constexpr double kMaximumTimeoutSeconds = 30;
    static constexpr std::size_t kMaximumSelectorCharacters = 2000;

    // The selector is kept as given, untrimmed.
    static Result<PreviewCaptureWait> create(std::optional<std::string> selector, double milliseconds,
                                             double timeoutSeconds);

    const std::optional<std::string>& selector() const { return m_selector; }
    double milliseconds() const { return m_milliseconds; }
    double timeoutSeconds() const { return m_timeoutSeconds; }

    // Waits in `browser`'s page; `done` runs once, on the main loop. Fails
    // with the page's error for a selector that is not CSS, after the timeout
    // when nothing drawn matches, and when the web view goes away.
    void wait(const std::shared_ptr<PreviewBrowser>& browser, MainQueue& queue,
              std::function<void(Result<void>)> done) const;

    // The page script that answers whether the selector matches a drawn element.
    static Result<std::string> visibleSelectorScript(const std::string& selector);

  private:
    PreviewCaptureWait() = default;

    std::optional<std::string> m_selector;
    double m_milliseconds = 0;
    double m_timeoutSeconds = 10;
};

} // namespace morvex
