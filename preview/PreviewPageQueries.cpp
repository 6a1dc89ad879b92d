/*
 * Asks a preview's page for story controls, the element under a comment point or diagnostics, and
 * waits for a preview to become ready. For each question one function supplies the script, the
 * view's browser runs it, and a decoder turns the JSON answer into a result for the `done`
 * callback. That callback can run before the call returns, as it does when the browser is already
 * gone. The readiness wait instead polls the view's state on the main queue, without asking the
 * page.
 */
#include "preview/PreviewPageQueries.h"

#include "platform/JsonWriter.h"
#include "preview/PageAnswerDeadline.h"
#include "preview/PreviewBrowser.h"
#include "preview/PreviewCaptureScripts.h"
#include "preview/PreviewFrameViewCore.h"

#include <charconv>
#include <cmath>

namespace morvex {

namespace {

// The details follow the message on a new line, so the error carries both texts.
Error readinessFailure(const PreviewNotice& notice) {
    std::string message = notice.message;
    if (notice.details) message += "\n" + *notice.details;
    return Error{std::move(message), "preview-failed"};
}

// One readiness wait. It holds the view weakly, so a view that goes away
// ends the wait as taken down.
class ReadinessRun : public std::enable_shared_from_this<ReadinessRun> {
  public:
    // The clock starts at construction, so the timeout covers the whole wait. The queue is kept by
    // reference and must outlive the run.
    ReadinessRun(std::weak_ptr<PreviewFrameViewCore> view, MainQueue& queue,
                 std::function<void(Result<void>)> done)
        : m_view(std::move(view)), m_queue(queue), m_started(queue.now()), m_done(std::move(done)) {}

    // One step of the wait: it either finishes or schedules the next step. The order decides which
    // outcome wins: a ready view succeeds even if a failure is still recorded, and a failure that
    // is not busy is reported ahead of the timeout.
    void check() {
        auto view = m_view.lock();
        if (!view) return finish(fail("The preview was closed.", PreviewPageQueries::kCancelledCode));
        const auto& presentation = view->presentation();
        if (presentation.isReady()) return finish({});
        if (presentation.isRetired())
            return finish(fail("The preview was closed.", PreviewPageQueries::kCancelledCode));
        // A busy notice is a failure still being recovered from: keep waiting.
        const auto& failure =
            view->navigationFailure() ? view->navigationFailure() : view->localRenderFailure();
        if (failure && !failure->busy) return finish(std::unexpected(readinessFailure(*failure)));
        // Tested only when a check runs, so the wait ends at the first check at or past the limit.
        if (m_queue.now() - m_started >= PreviewPageQueries::kReadinessTimeout)
            return finish(fail("The component preview is still preparing. Try again after it finishes.",
                               "preview-timeout"));
        // The queued callback holds the run strongly, which keeps it alive after
        // waitForPreviewReady has returned. shared_from_this needs the run to be owned by a
        // shared_ptr already, so check() must not be called from the constructor.
        m_poll = m_queue.postAfter(PreviewPageQueries::kReadinessPollInterval,
                                   [self = shared_from_this()] { self->check(); });
    }

  private:
    void finish(Result<void> outcome) {
        // Taken out and cleared before the call, so a second finish does nothing, even one reached
        // from inside the callback. The explicit null is needed because a moved-from std::function
        // has no specified content.
        auto done = std::move(m_done);
        m_done = nullptr;
        if (done) done(std::move(outcome));
    }

    std::weak_ptr<PreviewFrameViewCore> m_view;
    MainQueue& m_queue;
    std::chrono::steady_clock::time_point m_started;
    std::function<void(Result<void>)> m_done;
    Timer m_poll;
};

// A missing key and a value of another type both read as no text.
std::optional<std::string> pageAnswerText(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The page's answer is JSON text inside a JSON string; anything but a string
// stands for an empty answer.
Result<std::string> pageAnswerJSONText(const std::string& answer, std::string_view emptyText) {
    auto outer = TRY(parseJson(answer));
    if (!outer.is_string()) return std::string(emptyText);
    return outer.get<std::string>();
}

} // namespace

void PreviewPageQueries::waitForPreviewReady(const std::shared_ptr<PreviewFrameViewCore>& view,
                                             MainQueue& queue, std::function<void(Result<void>)> done) {
    // The first check runs at once, so a view that is already ready is answered before this
    // returns.
    auto run = std::make_shared<ReadinessRun>(view, queue, std::move(done));
    run->check();
}

// Puts the two constants the shared script reads in front of it. Writing the id as JSON escapes
// quotes and backslashes, so it stays one string literal: button--primary becomes const storyId =
// "button--primary";
std::string PreviewPageQueries::storyControlsScript(const std::string& storyID, bool isLocal) {
    // A story id that is not UTF-8 names no story; the page then finds none.
    auto literal = writeJson(nlohmann::json(storyID));
    return "const storyId = " + (literal ? *literal : std::string("null")) +
           ";\nconst isLocal = " + (isLocal ? "true" : "false") + ";\n" +
           std::string(captureScripts::storyControls());
}

// Parses twice, since the page returns JSON text wrapped in a JSON string: "{\"a\":1}" becomes the
// object with a = 1. Text that does not parse is an error, while valid JSON of an unexpected type
// gives an empty object.
Result<nlohmann::json> PreviewPageQueries::storyControls(const std::string& answer) {
    auto outer = TRY(parseJson(answer));
    if (!outer.is_string()) return nlohmann::json::object();
    auto payload = TRY(parseJson(outer.get<std::string>()));
    if (!payload.is_object()) return nlohmann::json::object();
    return payload;
}

void PreviewPageQueries::readStoryControls(PreviewFrameViewCore& view, const std::string& storyID,
                                           std::function<void(Result<nlohmann::json>)> done) {
    const auto& browser = view.webView();
    if (!browser) return done(fail("The preview was closed.", kCancelledCode));
    // The callback captures `done` but not the view, so an answer that comes late does not touch a
    // view that is gone.
    browser->callAsyncJavaScript(storyControlsScript(storyID, view.isLocalComponent()),
                                 [done = std::move(done)](Result<std::string> answer) {
                                     if (!answer) return done(std::unexpected(std::move(answer).error()));
                                     done(storyControls(*answer));
                                 });
}

std::string PreviewPageQueries::commentElementScript(CanvasPoint point) {
    // Only finite numbers reach the script text, in their shortest exact form.
    auto number = [](double value) {
        // NaN and infinity have no to_chars form that is a JavaScript number, so they become 0.
        if (!std::isfinite(value)) return std::string("0");
        char buffer[32];
        auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
        // to_chars writes no terminator, so the end pointer bounds the text. The shortest form of
        // a double takes at most 24 characters, which fits the buffer.
        return std::string(buffer, written.ptr);
    };
    // The script is a function expression, called here with the point: (12.5, 40) gives
    // "(...)(12.5, 40)".
    return "(" + std::string(captureScripts::commentElement()) + ")(" + number(point.x) + ", " +
           number(point.y) + ")";
}

// Unlike the other answers, this one is the object itself and is parsed once. The tag and all four
// numbers are required, and lacking one discards the whole element; role, name and selector may be
// absent.
std::optional<CanvasComment::Element> PreviewPageQueries::element(const std::string& answer) {
    auto parsed = parseJson(answer);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto& object = *parsed;
    auto tag = pageAnswerText(object, "tag");
    if (!tag) return std::nullopt;
    CanvasComment::Element element;
    element.tag = *tag;
    for (auto [key, field] : {std::pair{"x", &element.x}, std::pair{"y", &element.y},
                              std::pair{"width", &element.width}, std::pair{"height", &element.height}}) {
        auto found = object.find(key);
        if (found == object.end() || !found->is_number()) return std::nullopt;
        *field = found->get<double>();
    }
    element.role = pageAnswerText(object, "role");
    element.name = pageAnswerText(object, "name");
    element.selector = pageAnswerText(object, "selector");
    return element;
}

// A closed view, a failed script and an unusable answer all reach the caller as no element, with
// no error to tell them apart.
void PreviewPageQueries::commentElement(PreviewFrameViewCore& view, CanvasPoint point,
                                        std::function<void(std::optional<CanvasComment::Element>)> done) {
    const auto& browser = view.webView();
    if (!browser) return done(std::nullopt);
    browser->evaluateJavaScript(commentElementScript(point),
                                [done = std::move(done)](Result<std::string> answer) {
                                    done(answer ? element(*answer) : std::nullopt);
                                });
}

// An answer that is not a string is read as "{}", so it ends as an empty object and not as an
// error.
Result<nlohmann::json> PreviewPageQueries::diagnostics(const std::string& answer) {
    auto text = TRY(pageAnswerJSONText(answer, "{}"));
    auto parsed = TRY(parseJson(text));
    if (!parsed.is_object()) return nlohmann::json::object();
    return parsed;
}

void PreviewPageQueries::previewDiagnostics(PreviewFrameViewCore& view, MainQueue& queue,
                                            std::function<void(Result<nlohmann::json>)> done) {
    // A copy of the handle, because the asking callback below captures it.
    auto browser = view.webView();
    if (!browser) return done(fail("The preview was closed.", kCancelledCode));
    // The question goes out with a limit of kDiagnosticsPatience. A result without an answer is
    // passed on as its error, and only a real answer is decoded.
    askPageWithin(
        queue, kDiagnosticsPatience,
        [browser](PageAnswerCompletion answer) {
            browser->evaluateJavaScript(std::string(captureScripts::previewDiagnostics()), std::move(answer));
        },
        [done = std::move(done)](Result<std::string> answer) {
            if (!answer) return done(std::unexpected(std::move(answer).error()));
            done(diagnostics(*answer));
        });
}

} // namespace morvex
