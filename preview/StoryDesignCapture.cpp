/*
 * Copies a rendered story's page out as a design with its assets linked. Control goes from the
 * ready wait to the style capture in the page, then to a thread of its own for linking, and back
 * to the main queue for the answer. The queue is held by reference throughout, so it must outlive
 * the whole chain.
 */
#include "preview/StoryDesignCapture.h"

#include "designpages/AuthoredStyleCapture.h"
#include "document/FrameAssets.h"
#include "platform/JsonWriter.h"
#include "platform/MainQueue.h"
#include "preview/PreviewCaptureScripts.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewPageQueries.h"

#include <thread>

namespace morvex {

namespace {

// The story's page as the style capture reads it; a page closed meanwhile cancels the capture.
AuthoredStyleCapturePage storyPage(const std::shared_ptr<PreviewBrowser>& browser) {
    std::weak_ptr<PreviewBrowser> weak = browser;
    AuthoredStyleCapturePage page;
    // Read once, when the page is described; a later change of zoom is not seen by the capture.
    page.pageZoom = browser->pageZoom();
    page.runAsync = [weak](std::string body, AuthoredStyleCapturePage::Answer done) {
        // Looked up at each script call, because the page may close between two of them.
        auto alive = weak.lock();
        if (!alive) return done(fail("The preview was closed.", PreviewPageQueries::kCancelledCode));
        alive->callAsyncJavaScript(body, std::move(done));
    };
    return page;
}

} // namespace

const std::string& StoryDesignCapture::script() {
    static const std::string text(captureScripts::computedStyleCapture());
    return text;
}

// Unlike a plain string check, an empty string also counts as no design.
std::optional<std::string> StoryDesignCapture::capturedDesign(std::string_view answer) {
    auto value = parseJson(answer);
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
    return value->get<std::string>();
}

void StoryDesignCapture::capture(const std::shared_ptr<PreviewFrameViewCore>& view, MainQueue& queue,
                                 std::optional<std::filesystem::path> root,
                                 std::optional<std::filesystem::path> storybookRoot,
                                 std::function<void(Result<std::string>)> done) {
    // The wait holds the view weakly and checks it again afterwards, since it may have closed or
    // lost its web view.
    std::weak_ptr<PreviewFrameViewCore> weak = view;
    PreviewPageQueries::waitForPreviewReady(
        view, queue,
        [weak, &queue, root = std::move(root), storybookRoot = std::move(storybookRoot),
         done = std::move(done)](Result<void> ready) mutable {
            if (!ready) return done(std::unexpected(std::move(ready).error()));
            auto self = weak.lock();
            if (!self || !self->webView())
                return done(fail("The preview was closed.", PreviewPageQueries::kCancelledCode));
            // The authors' own CSS when the capture runtime can keep it, else the built-in capture.
            AuthoredStyleCapture::capture(
                storyPage(self->webView()), script(), queue,
                [&queue, root = std::move(root), storybookRoot = std::move(storybookRoot),
                 done = std::move(done)](Result<std::string> design) mutable {
                    // Only the corrupt-answer error is reworded for the story; other errors pass
                    // on unchanged.
                    if (!design && design.error().code == AuthoredStyleCapture::kCorruptCode)
                        return done(fail("The story's page could not be read.", "unreadable"));
                    if (!design) return done(std::unexpected(std::move(design).error()));
                    // Tested before the thread starts, so an oversized design costs no linking
                    // work.
                    if (design->size() > kLargestAnswerBytes)
                        return done(fail("The story's page is too large to copy into a frame.", "tooLarge"));
                    // Linking reads project files, downloads and writes the store.
                    std::thread([&queue, design = std::move(*design), root = std::move(root),
                                 storybookRoot = std::move(storybookRoot), done = std::move(done)]() mutable {
                        // The thread owns its copies of the text and paths and does not touch the
                        // view, so closing the preview from here on no longer cancels the capture.
                        auto linked = FrameAssetHandler::link(design, root, storybookRoot);
                        // The callback is moved along and called from the queue, not from this
                        // thread.
                        queue.post([linked = std::move(linked), done = std::move(done)]() mutable {
                            done(std::move(linked));
                        });
                    }).detach();
                });
        });
}

} // namespace morvex
