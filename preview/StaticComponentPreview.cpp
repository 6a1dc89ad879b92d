/*
 * Turns a live component page into still markup by waiting for the preview, running the capture
 * script in the page and decoding its JSON answer. A failure at any of these stages reaches the
 * caller's callback as an error.
 */
#include "preview/StaticComponentPreview.h"

#include "platform/JsonWriter.h"
#include "preview/PageAnswerDeadline.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewPageQueries.h"
#include "preview/PreviewScriptSources.h"

namespace morvex {

const std::string& StaticComponentPreview::captureScript() {
    static const std::string script(previewScripts::staticCapture());
    return script;
}

// Decodes the JSON string, so quotes and escapes are undone; malformed JSON and values of another
// type give none.
std::optional<std::string> StaticComponentPreview::capturedMarkup(std::string_view answer) {
    auto value = parseJson(answer);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

void StaticComponentPreview::capturePausedHTML(const std::shared_ptr<PreviewFrameViewCore>& view,
                                               MainQueue& queue,
                                               std::function<void(Result<std::string>)> done) {
    // Held weakly so that the wait does not keep a closed view alive; the view is looked up again
    // once ready.
    std::weak_ptr<PreviewFrameViewCore> weak = view;
    PreviewPageQueries::waitForPreviewReady(
        view, queue, [weak, &queue, done = std::move(done)](Result<void> ready) {
            if (!ready) return done(std::unexpected(std::move(ready).error()));
            auto self = weak.lock();
            if (!self || !self->webView())
                return done(fail("The preview was closed.", PreviewPageQueries::kCancelledCode));
            auto browser = self->webView();
            askPageWithin(
                queue, kMarkupPatience,
                [browser](PageAnswerCompletion answer) {
                    // The closure shares ownership of the browser, so it still exists when the
                    // script is started.
                    browser->callAsyncJavaScript(captureScript(), std::move(answer));
                },
                [done](Result<std::string> answer) {
                    if (!answer) return done(std::unexpected(std::move(answer).error()));
                    auto markup = capturedMarkup(*answer);
                    if (!markup) return done(fail("The page's markup could not be read.", "unreadable"));
                    done(std::move(*markup));
                });
        });
}

} // namespace morvex
