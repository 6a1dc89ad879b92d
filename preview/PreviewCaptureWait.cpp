/*
 * Holds a capture back until the page shows what the caller asked for. create checks the settings;
 * wait then sleeps once when there is no selector, or starts a SelectorWaitRun that asks the page
 * by script. An answer leads to the end, to a last delay, or to another poll. The run keeps itself
 * alive through the callbacks it hands out, and it gives up its own callback at the first outcome,
 * so a late second outcome finds nothing to call.
 */
#include "preview/PreviewCaptureWait.h"

#include "platform/JsonWriter.h"
#include "preview/PreviewBrowser.h"
#include "preview/PreviewCaptureScripts.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

namespace morvex {

namespace {

// The pause starts once an answer has come, so the time between two polls is this plus the time
// the page took to answer.
constexpr auto kSelectorPollInterval = std::chrono::milliseconds(100);

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" is the two bytes C3 A9
// and counts as 1. The selector limit is thus in characters, not bytes.
std::size_t selectorCharacters(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char byte : text)
        if ((byte & 0xC0) != 0x80) ++count;
    return count;
}

// An empty string counts as blank too, since the search finds nothing in it.
bool isBlankSelector(const std::string& text) {
    return text.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

// Rounds to the nearest millisecond: 0.4 gives 0 and 1.5 gives 2. llround has no defined result
// for NaN or huge values, which create has ruled out by then.
std::chrono::milliseconds waitDuration(double milliseconds) {
    return std::chrono::milliseconds(static_cast<long long>(std::llround(milliseconds)));
}

// One run of the selector wait: it polls the page until the selector matches
// a drawn element or the deadline passes. Each step holds the run; the web
// view is held weakly, so a closed view ends the run without an answer.
class SelectorWaitRun : public std::enable_shared_from_this<SelectorWaitRun> {
  public:
    SelectorWaitRun(std::weak_ptr<PreviewBrowser> browser, MainQueue& queue, std::string selector,
                    std::string script, double milliseconds, std::chrono::steady_clock::time_point deadline,
                    std::function<void(Result<void>)> done)
        : m_browser(std::move(browser)), m_queue(queue), m_selector(std::move(selector)),
          m_script(std::move(script)), m_milliseconds(milliseconds), m_deadline(deadline),
          m_done(std::move(done)) {}

    void poll() {
        auto browser = m_browser.lock();
        if (!browser) return finish(fail("The preview was closed.", "cancelled"));
        // Runs again before each query, not just the first, and its outcome is not looked at.
        browser->evaluateJavaScript(std::string(captureScripts::finishAnimations()), {});
        browser->evaluateJavaScript(m_script, [self = shared_from_this()](Result<std::string> answer) {
            self->answered(std::move(answer));
        });
    }

  private:
    void answered(Result<std::string> answer) {
        // An error from the page ends the run at once; it is not retried until the deadline.
        if (!answer) return finish(std::unexpected(std::move(answer).error()));
        if (*answer == "true") {
            // The delay starts at the match and is not held against the deadline: with a 10 s
            // timeout and a delay of 2000 ms, a match at 9.9 s finishes at about 11.9 s.
            if (m_milliseconds <= 0) return finish({});
            m_sleep = m_queue.postAfter(waitDuration(m_milliseconds),
                                        [self = shared_from_this()] { self->finish({}); });
            return;
        }
        // The deadline is looked at only after a query without a match, so the page is asked at
        // least once and a match that arrives late still counts.
        if (m_queue.now() >= m_deadline)
            return finish(fail("Timed out waiting for visible selector: " + m_selector +
                               ". The page mounted but did not reach the requested state."));
        m_sleep = m_queue.postAfter(kSelectorPollInterval, [self = shared_from_this()] { self->poll(); });
    }

    // Empties m_done before calling it, so a second finish has nothing to call even if the
    // callback leads back here.
    void finish(Result<void> outcome) {
        auto done = std::move(m_done);
        m_done = nullptr;
        if (done) done(std::move(outcome));
    }

    std::weak_ptr<PreviewBrowser> m_browser;
    MainQueue& m_queue;
    std::string m_selector;
    std::string m_script;
    double m_milliseconds;
    std::chrono::steady_clock::time_point m_deadline;
    std::function<void(Result<void>)> m_done;
    // The pending sleep; the run holds itself through it.
    Timer m_sleep;
};

} // namespace

// Outside code can make a wait only through these checks, which is why wait() does not repeat
// them.
Result<PreviewCaptureWait> PreviewCaptureWait::create(std::optional<std::string> selector,
                                                      double milliseconds, double timeoutSeconds) {
    bool valid = std::isfinite(milliseconds) && milliseconds >= 0 && milliseconds <= kMaximumMilliseconds &&
                 std::isfinite(timeoutSeconds) && timeoutSeconds >= kMinimumTimeoutSeconds &&
                 timeoutSeconds <= kMaximumTimeoutSeconds &&
                 (!selector || (!isBlankSelector(*selector) &&
                                selectorCharacters(*selector) <= kMaximumSelectorCharacters));
    if (!valid)
        return fail("waitMilliseconds must be 0–10000, timeoutSeconds 0.1–30, and waitForSelector a nonempty "
                    "CSS selector of at most 2000 characters.");
    PreviewCaptureWait wait;
    wait.m_selector = std::move(selector);
    wait.m_milliseconds = milliseconds;
    wait.m_timeoutSeconds = timeoutSeconds;
    return wait;
}

Result<std::string> PreviewCaptureWait::visibleSelectorScript(const std::string& selector) {
    // A JSON string is a JavaScript string literal, so the selector cannot
    // end the literal early; text that is not UTF-8 is refused by the writer.
    auto literal = TRY(writeJson(nlohmann::json(selector)));
    return "(" + std::string(captureScripts::visibleSelector()) + ")(" + literal + ")";
}

void PreviewCaptureWait::wait(const std::shared_ptr<PreviewBrowser>& browser, MainQueue& queue,
                              std::function<void(Result<void>)> done) const {
    if (!m_selector) {
        if (m_milliseconds <= 0) return done({});
        // The timer lives in the callback's own state until it fires.
        auto sleep = std::make_shared<Timer>();
        *sleep = queue.postAfter(waitDuration(m_milliseconds), [sleep, done = std::move(done)]() mutable {
            // The closure holds the timer that is to run it, and the reset breaks that cycle. The
            // callback moves to the stack first, because the reset may take the closure and its
            // captures with it.
            auto finish = std::move(done);
            sleep.reset();
            finish({});
        });
        return;
    }
    auto script = visibleSelectorScript(*m_selector);
    if (!script) return done(std::unexpected(std::move(script).error()));
    // The time comes from the queue, the same clock that answered compares with, and it starts
    // before the first poll.
    auto deadline = queue.now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(m_timeoutSeconds));
    auto run = std::make_shared<SelectorWaitRun>(browser, queue, *m_selector, std::move(*script),
                                                 m_milliseconds, deadline, std::move(done));
    run->poll();
}

} // namespace morvex
