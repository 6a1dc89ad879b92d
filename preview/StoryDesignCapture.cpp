#include "preview/StoryDesignCapture.h"

#include "document/FrameAssets.h"
#include "platform/JsonWriter.h"
#include "platform/MainQueue.h"
#include "preview/PreviewCaptureScripts.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewPageQueries.h"
#include "preview/StaticComponentPreview.h"

#include <thread>

namespace morvex {

const std::string& StoryDesignCapture::script() {
    // The still capture does the styles, fonts and form state; the design
    // capture reshapes its document.
    static const std::string text = "const captureStillPage = async () => {\n" +
                                    StaticComponentPreview::captureScript() + "\n};\n" +
                                    std::string(captureScripts::designCapture());
    return text;
}

std::optional<std::string> StoryDesignCapture::capturedDesign(std::string_view answer) {
    auto value = parseJson(answer);
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
    return value->get<std::string>();
}

void StoryDesignCapture::capture(const std::shared_ptr<PreviewFrameViewCore>& view, MainQueue& queue,
                                 std::function<void(Result<std::string>)> done) {
    std::weak_ptr<PreviewFrameViewCore> weak = view;
    PreviewPageQueries::waitForPreviewReady(
        view, queue, [weak, &queue, done = std::move(done)](Result<void> ready) mutable {
            if (!ready) return done(std::unexpected(std::move(ready).error()));
            auto self = weak.lock();
            if (!self || !self->webView())
                return done(fail("The preview was closed.", PreviewPageQueries::kCancelledCode));
            self->webView()->callAsyncJavaScript(
                script(), [&queue, done = std::move(done)](Result<std::string> answer) mutable {
                    if (!answer) return done(std::unexpected(std::move(answer).error()));
                    if (answer->size() > kLargestAnswerBytes)
                        return done(fail("The story's page is too large to copy into a frame.", "tooLarge"));
                    auto design = capturedDesign(*answer);
                    if (!design) return done(fail("The story's page could not be read.", "unreadable"));
                    // Storing the page's images writes files.
                    std::thread([&queue, design = std::move(*design), done = std::move(done)]() mutable {
                        auto linked = FrameAssetHandler::externalize(design);
                        queue.post([linked = std::move(linked), done = std::move(done)]() mutable {
                            done(std::move(linked));
                        });
                    }).detach();
                });
        });
}

} // namespace morvex
