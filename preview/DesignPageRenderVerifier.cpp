/*
 * Loads a page through a factory and polls a recorded state until it says ready or failed, or the
 * deadline passes. Page messages and load failures only store that state; the poll, on a later
 * turn of the queue, acts on it. Both failure paths first ask the page for diagnostics, within a
 * time limit, and then finish. Every outcome, cancelling included, ends in finish(), which lets
 * the page go and hands over the completion once.
 */
#include "preview/DesignPageRenderVerifier.h"

#include "platform/JsonWriter.h"
#include "preview/PageAnswerDeadline.h"
#include "preview/PreviewCaptureScripts.h"
#include "preview/PreviewPageQueries.h"
#include "preview/PreviewScriptSources.h"

#include <cmath>

namespace morvex {

namespace {

constexpr const char* kRecordedEventsScript = "JSON.stringify(window.__morvexDiagnostics?.events || [])";

// A script's answer when it is a JSON string, else `fallback`.
std::string textAnswer(const Result<std::string>& answer, const std::string& fallback) {
    // The scripts answer text that is itself JSON, so the answer is a JSON string around it.
    // Parsing once removes the outer quoting and leaves the inner text, such as "[]", ready to
    // append to a message.
    if (!answer) return fallback;
    auto value = parseJson(*answer);
    if (!value || !value->is_string()) return fallback;
    return value->get<std::string>();
}

Error renderError(std::string message) {
    return Error{std::move(message), DesignPageRenderVerifier::kErrorCode};
}

} // namespace

std::vector<std::string> DesignPageRenderVerifier::injectedScripts() {
    // The page counts as a design page before the reporter starts, so only
    // its own events can call it ready.
    return {std::string(previewScripts::snapshotRuntime()),
            std::string(previewScripts::diagnosticsRecorder()),
            "window.__MORVEX_DESIGN_PAGE__ = true;\n" + std::string(previewScripts::stateReporter())};
}

std::shared_ptr<DesignPageRenderVerifier>
DesignPageRenderVerifier::verify(const DesignPageRenderPageFactory& factory, MainQueue& queue,
                                 const std::string& url, double width, double height, double timeoutSeconds,
                                 Completion done) {
    auto verifier = std::make_shared<DesignPageRenderVerifier>(queue, url, std::move(done));
    // The page keeps these callbacks and the verifier owns the page. A strong pointer here would
    // form a cycle, and dropping the returned handle would no longer cancel the check.
    std::weak_ptr<DesignPageRenderVerifier> weak = verifier;
    DesignPageRenderPageSetup setup;
    setup.url = url;
    setup.width = width;
    setup.height = height;
    setup.scripts = injectedScripts();
    setup.onMessage = [weak](const std::string& json) {
        if (auto self = weak.lock()) self->receive(json);
    };
    setup.onLoadFailed = [weak](const std::string& description) {
        if (auto self = weak.lock()) self->loadFailed(description);
    };
    // NaN, infinite and negative limits become 0, and the cap of a day keeps the conversion to
    // clock ticks in range: 1e300 seconds becomes 86400. A limit of 0 still gets one poll, which
    // looks at the state before the deadline.
    double limit = std::isfinite(timeoutSeconds) ? std::max(0.0, timeoutSeconds) : 0.0;
    verifier->m_deadline = queue.now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(std::min(limit, 24.0 * 3600)));
    auto page = factory(std::move(setup));
    // `done` never runs inside this call: the first look comes on a later turn.
    if (!page) {
        auto failure =
            renderError("Page render failed: " + page.error().message + "\nPreview diagnostics: []");
        // The flag keeps poll() from acting, but cancel() still works before the posted turn,
        // because m_done is set until finish() takes it.
        verifier->m_finishing = true;
        verifier->m_pollTimer = queue.postAfter(std::chrono::milliseconds(0), [weak, failure] {
            if (auto self = weak.lock()) self->finish(std::unexpected(failure));
        });
        return verifier;
    }
    verifier->m_page = std::move(*page);
    verifier->m_pollTimer = queue.postAfter(std::chrono::milliseconds(0), [weak] {
        if (auto self = weak.lock()) self->poll();
    });
    return verifier;
}

DesignPageRenderVerifier::DesignPageRenderVerifier(MainQueue& queue, std::string url, Completion done)
    : m_queue(queue), m_url(std::move(url)), m_done(std::move(done)) {}

DesignPageRenderVerifier::~DesignPageRenderVerifier() {
    cancel();
}

void DesignPageRenderVerifier::receive(const std::string& json) {
    auto message = parseJson(json);
    if (!message || !message->is_object()) return;
    auto state = message->find("state");
    if (state == message->end() || !state->is_string()) return;
    const auto& text = state->get_ref<const std::string&>();
    // Other states, such as progress reports, leave the last recorded state untouched.
    if (text != "ready" && text != "failed") return;
    m_state = text;
    auto detail = message->find("message");
    m_failure = detail != message->end() && detail->is_string() ? detail->get<std::string>()
                                                                : std::string("Unknown render error");
}

void DesignPageRenderVerifier::loadFailed(const std::string& description) {
    m_state = "failed";
    m_failure = description;
}

void DesignPageRenderVerifier::cancel() {
    // An empty m_done means the outcome was already handed over. The destructor relies on this: it
    // calls cancel() every time, and after a finished check that does nothing.
    if (!m_done) return;
    finish(fail("The render check was cancelled.", kCancelledCode));
}

void DesignPageRenderVerifier::poll() {
    if (m_finishing) return;
    // The state is read before the clock, so a "ready" that arrived since the last poll still
    // counts when this poll runs just past the deadline.
    if (m_state == "failed") return failWithDiagnostics();
    if (m_state == "ready") return finish({});
    if (m_queue.now() < m_deadline) {
        // The timer holds no strong reference, so a pending poll does not keep a dropped verifier
        // alive.
        std::weak_ptr<DesignPageRenderVerifier> weak = weak_from_this();
        m_pollTimer = m_queue.postAfter(kPollInterval, [weak] {
            if (auto self = weak.lock()) self->poll();
        });
        return;
    }
    timeOut();
}

// What the page says of itself is only added to the failure: a page stuck in
// a script would otherwise hold the failure back for good.
void DesignPageRenderVerifier::askDiagnostics(std::string script,
                                              std::function<void(Result<std::string>)> done) {
    // Asked at once, while the verifier holds the page.
    DesignPageRenderPage* page = m_page.get();
    askPageWithin(
        m_queue, PreviewPageQueries::kDiagnosticsPatience,
        [page, &script](PageAnswerCompletion answer) { page->evaluate(script, std::move(answer)); },
        std::move(done));
}

void DesignPageRenderVerifier::failWithDiagnostics() {
    // No further poll is posted from here on. While the diagnostics are awaited m_done stays set,
    // so cancel() can still end the check, and the late answer then finds no completion to run.
    m_finishing = true;
    std::weak_ptr<DesignPageRenderVerifier> weak = weak_from_this();
    askDiagnostics(kRecordedEventsScript, [weak](Result<std::string> answer) {
        auto self = weak.lock();
        if (!self) return;
        self->finish(std::unexpected(renderError("Page render failed: " + self->m_failure +
                                                 "\nPreview diagnostics: " + textAnswer(answer, "[]"))));
    });
}

void DesignPageRenderVerifier::timeOut() {
    m_finishing = true;
    std::weak_ptr<DesignPageRenderVerifier> weak = weak_from_this();
    // The page reported nothing here, so it is asked with the fuller diagnostics script instead of
    // the recorded events alone. A page that gives no usable answer is reported as "unavailable".
    askDiagnostics(std::string(captureScripts::previewDiagnostics()), [weak](Result<std::string> answer) {
        auto self = weak.lock();
        if (!self) return;
        self->finish(std::unexpected(
            renderError("Timed out waiting for the page's render event at " + self->m_url +
                        ". Source is retained; retry workspace_prepare_design_pages. Preview diagnostics: " +
                        textAnswer(answer, "unavailable"))));
    });
}

void DesignPageRenderVerifier::finish(Result<void> outcome) {
    m_finishing = true;
    m_pollTimer.cancel();
    // The page goes before anyone hears the outcome: nothing it does later reaches us.
    m_page.reset();
    // The completion is moved out and the member cleared before the call, since a moved-from
    // function is not certain to be empty. The callback may then drop the last handle: the
    // destructor finds m_done empty and does not report a second outcome. Nothing after the call
    // may touch members.
    auto done = std::move(m_done);
    m_done = nullptr;
    if (done) done(std::move(outcome));
}

} // namespace morvex
