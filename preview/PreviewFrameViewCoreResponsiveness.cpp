#include "preview/PageAnswerDeadline.h"
#include "preview/PreviewFrameViewCore.h"

namespace morvex {
namespace {

// How long a capture's page, alone in its process, may take to answer the
// smallest question while its story renders, and how often it is asked.
constexpr std::chrono::milliseconds kCaptureAnswerPatience{4000};
constexpr std::chrono::milliseconds kCaptureAnswerInterval{1000};

} // namespace

void PreviewFrameViewCore::watchCaptureResponsiveness() {
    if (!m_isSnapshotWorker || m_presentation.isReady() || !m_webView) return;
    std::weak_ptr<PreviewBrowser> browser = m_webView;
    std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
    int generation = m_renderGeneration;
    askPageWithin(
        m_queue, kCaptureAnswerPatience,
        [browser](PageAnswerCompletion answer) {
            if (auto page = browser.lock()) page->evaluateJavaScript("true", std::move(answer));
        },
        [weak, generation](Result<std::string> answer) {
            auto self = weak.lock();
            if (!self || generation != self->m_renderGeneration || self->m_presentation.isReady() ||
                self->m_presentation.isRetired() || !self->m_isSnapshotWorker)
                return;
            if (!answer && answer.error().code == kPageUnresponsiveCode) {
                // A story that sets its state on every render never returns
                // to its event loop: the capture ends now, for good, and its
                // process with it, instead of when the thumbnail's deadline
                // comes and again at every retry.
                self->m_thumbnailTimeoutTask.cancel();
                self->m_snapshotTask.cancel();
                self->m_view.lastCaptureNeverAnswered = true;
                self->reportThumbnail(nullptr);
                return;
            }
            self->m_responsivenessTask.sleep(self->m_queue, kCaptureAnswerInterval, [weak] {
                if (auto again = weak.lock()) again->watchCaptureResponsiveness();
            });
        });
}

} // namespace morvex
