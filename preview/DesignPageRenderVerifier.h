#pragma once

#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// One page loaded out of sight for a render check: a web view of a given
// size with scripts injected at document start into the top frame only, and
// a "morvexPreview" message handler. Destroying it stops the load and lets
// the view go. Main thread only.
class DesignPageRenderPage {
  public:
    virtual ~DesignPageRenderPage() = default;
    // Runs `script` in the page and answers its completion value as JSON.
    virtual void evaluate(const std::string& script, std::function<void(Result<std::string>)> done) = 0;
};

struct DesignPageRenderPageSetup {
    std::string url;
    double width = 0;
    double height = 0;
    std::vector<std::string> scripts;
    // What the page posts to "morvexPreview", as JSON.
    std::function<void(const std::string& json)> onMessage;
    // The load failed, with the reason a person reads.
    std::function<void(const std::string& description)> onLoadFailed;
};

// Makes the page and starts its load, or says why it cannot.
using DesignPageRenderPageFactory =
    std::function<Result<std::unique_ptr<DesignPageRenderPage>>(DesignPageRenderPageSetup setup)>;

// Proves that a design page renders: loads its preview address out of sight
// at the page's size and waits until the page itself reports "ready" or
// "failed", or the time limit passes. Only the page's own "morvex:preview-state"
// events can report ready (the render reporter marks the page a design page);
// Storybook's events can only report failure. A failure carries what the
// page's console, requests and uncaught errors recorded, so an agent can
// repair its source. One verification per object; main thread only.
class DesignPageRenderVerifier : public std::enable_shared_from_this<DesignPageRenderVerifier> {
  public:
    static constexpr std::chrono::milliseconds kPollInterval{100};
    static constexpr const char* kErrorCode = "designPageRender";
    static constexpr const char* kCancelledCode = "cancelled";

    // The scripts injected in order: the animation-frame shim, the
    // diagnostics recorder and the render reporter.
    static std::vector<std::string> injectedScripts();

    using Completion = std::function<void(Result<void>)>;

    // Starts a verification; `done` runs once, on `queue`. Dropping the
    // returned handle cancels it: `done` then runs with code "cancelled".
    [[nodiscard]] static std::shared_ptr<DesignPageRenderVerifier>
    verify(const DesignPageRenderPageFactory& factory, MainQueue& queue, const std::string& url, double width,
           double height, double timeoutSeconds, Completion done);

    DesignPageRenderVerifier(MainQueue& queue, std::string url, Completion done);
    ~DesignPageRenderVerifier();
    DesignPageRenderVerifier(const DesignPageRenderVerifier&) = delete;
    DesignPageRenderVerifier& operator=(const DesignPageRenderVerifier&) = delete;

    // A message the page posted: only "ready" and "failed" count; the last
    // one before the next poll wins.
    void receive(const std::string& json);
    void loadFailed(const std::string& description);
    // Ends the wait now with code "cancelled"; nothing runs afterwards but `done`.
    void cancel();

    const std::optional<std::string>& state() const { return m_state; }
    const std::string& failure() const { return m_failure; }

  private:
    void poll();
    void finish(Result<void> outcome);
    void askDiagnostics(std::string script, std::function<void(Result<std::string>)> done);
    void failWithDiagnostics();
    void timeOut();

    MainQueue& m_queue;
    std::string m_url;
    Completion m_done;
    std::unique_ptr<DesignPageRenderPage> m_page;
    std::chrono::steady_clock::time_point m_deadline;
    Timer m_pollTimer;
    std::optional<std::string> m_state;
    std::string m_failure;
    bool m_finishing = false;
};

} // namespace morvex
