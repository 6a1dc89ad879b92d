/*
 * Takes a still picture of a preview page as a chain of asynchronous steps, each started by the
 * answer to the one before. The run waits for the page by the preview's ready signal or by
 * polling, applies the caller's wait, settles the page and takes the snapshot. Callbacks share
 * ownership of the run while the run holds the view weakly, so a closed view ends the capture. A
 * deadline timer runs beside the chain; whichever reaches finish first empties the completion, and
 * that emptiness stops the later steps.
 */
#include "preview/ShareImageCapture.h"

#include "document/WebPageAddress.h"
#include "preview/PreviewBrowser.h"
#include "preview/PreviewCaptureScripts.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewPageQueries.h"

#include <cmath>

namespace morvex {

namespace {

// An empty browser also reports a complete document, so about:blank has to be ruled out by its
// address.
constexpr const char* kLoadedQuery = "document.readyState === 'complete' && location.href !== 'about:blank'";

// One capture, step by step. Every step re-reads the view, held weakly.
class ShareImageCaptureRun : public std::enable_shared_from_this<ShareImageCaptureRun> {
  public:
    ShareImageCaptureRun(std::weak_ptr<PreviewFrameViewCore> view, bool isSnapshotWorker, MainQueue& queue,
                         int pixelWidth, std::optional<PreviewCaptureWait> wait,
                         ShareImageCapture::Completion done)
        : m_view(std::move(view)), m_isSnapshotWorker(isSnapshotWorker), m_queue(queue),
          m_pixelWidth(std::max(1, pixelWidth)), m_wait(std::move(wait)), m_started(queue.now()),
          m_done(std::move(done)) {}

    // Kept apart from the constructor because shared_from_this works only once a shared pointer
    // owns the run. The deadline is armed before the first step, so it also covers a page that
    // never answers.
    void start() {
        m_deadline =
            m_queue.postAfter(ShareImageCapture::answerDeadline(m_wait), [self = shared_from_this()] {
                self->finish(fail("The preview stopped answering.", ShareImageCapture::kTimeoutCode));
            });
        auto view = m_view.lock();
        if (!view) return closed();
        if (view->isHTMLPreview() || view->livePreviewEnabled()) {
            PreviewPageQueries::waitForPreviewReady(
                view, m_queue, [self = shared_from_this()](Result<void> ready) {
                    if (!ready) return self->finish(std::unexpected(std::move(ready).error()));
                    self->prepare();
                });
            return;
        }
        pollLoaded();
    }

  private:
    // None once the capture has answered, so the remaining steps stop.
    std::shared_ptr<PreviewBrowser> browser() const {
        if (!m_done) return nullptr;
        auto view = m_view.lock();
        return view ? view->webView() : nullptr;
    }

    void closed() { finish(fail("The preview was closed.", PreviewPageQueries::kCancelledCode)); }

    // Pages outside the live protocol (web pages) count as loaded once
    // their document is complete.
    void pollLoaded() {
        auto view = m_view.lock();
        auto page = browser();
        if (!view || !page) return closed();
        // Checked ahead of the general failure so that the caller gets the refusal's own text and
        // code.
        if (const auto& refusal = view->refusedAddress()) return finish(fail(*refusal, kRefusedAddressCode));
        // The elapsed time is compared only between answers, so a page stuck in a script never
        // gets here and is ended by the deadline instead.
        if (view->navigationFailure() || m_queue.now() - m_started >= ShareImageCapture::kLoadTimeout)
            return finish(fail("The page did not finish loading.", "load-failed"));
        if (page->isLoading()) return sleepThen([this] { pollLoaded(); });
        // A failed evaluation counts as not loaded yet and is asked again after the poll interval.
        page->evaluateJavaScript(kLoadedQuery, [self = shared_from_this()](Result<std::string> answer) {
            if (answer && *answer == "true") return self->prepare();
            self->sleepThen([self] { self->pollLoaded(); });
        });
    }

    void sleepThen(std::function<void()> step) {
        m_sleep = m_queue.postAfter(ShareImageCapture::kLoadPollInterval,
                                    [self = shared_from_this(), step = std::move(step)] { step(); });
    }

    void finishAnimations(PreviewBrowser& page) {
        if (m_isSnapshotWorker) page.evaluateJavaScript(std::string(captureScripts::finishAnimations()), {});
    }

    void prepare() {
        auto page = browser();
        if (!page) return closed();
        finishAnimations(*page);
        if (!m_wait) return settle();
        m_wait->wait(page, m_queue, [self = shared_from_this()](Result<void> waited) {
            if (!waited) return self->finish(std::unexpected(std::move(waited).error()));
            self->settle();
        });
    }

    void settle() {
        auto page = browser();
        if (!page) return closed();
        // Fonts, images and frames that never settle only delay the capture.
        page->callAsyncJavaScript(std::string(captureScripts::captureSettle()),
                                  [self = shared_from_this()](Result<std::string>) { self->snapshot(); });
    }

    void snapshot() {
        auto page = browser();
        if (!page) return closed();
        // Repeated because animations may have started while the page settled.
        finishAnimations(*page);
        page->takeSnapshot(m_pixelWidth, SnapshotFit::exactWidth,
                           [self = shared_from_this()](std::shared_ptr<const StillImage> image) {
                               if (!image)
                                   return self->finish(
                                       fail("The preview could not be drawn into an image.", "snapshot"));
                               self->finish(std::move(image));
                           });
    }

    void finish(Result<std::shared_ptr<const StillImage>> outcome) {
        m_deadline.cancel();
        m_sleep.cancel();
        // The completion is taken out and the member emptied before the call, so a late step or a
        // second finish finds nothing to run. The explicit null is needed because a moved-from
        // std::function has an unspecified value.
        auto done = std::move(m_done);
        m_done = nullptr;
        if (done) done(std::move(outcome));
    }

    std::weak_ptr<PreviewFrameViewCore> m_view;
    bool m_isSnapshotWorker;
    MainQueue& m_queue;
    int m_pixelWidth;
    std::optional<PreviewCaptureWait> m_wait;
    std::chrono::steady_clock::time_point m_started;
    ShareImageCapture::Completion m_done;
    Timer m_sleep;
    Timer m_deadline;
};

} // namespace

// Adds up the longest waits. With a readiness timeout of at most 30 seconds the base is 30 + 10 =
// 40 seconds; a selector timeout of 2.5 seconds and a delay of 500 ms make it 43. The delay counts
// with or without a selector.
std::chrono::milliseconds ShareImageCapture::answerDeadline(const std::optional<PreviewCaptureWait>& wait) {
    std::chrono::milliseconds deadline =
        std::max<std::chrono::milliseconds>(kLoadTimeout, PreviewPageQueries::kReadinessTimeout) +
        kFinishAllowance;
    if (!wait) return deadline;
    if (wait->selector()) deadline += std::chrono::milliseconds(std::llround(wait->timeoutSeconds() * 1000));
    return deadline + std::chrono::milliseconds(std::llround(wait->milliseconds()));
}

void ShareImageCapture::capture(const std::shared_ptr<PreviewFrameViewCore>& view, bool isSnapshotWorker,
                                MainQueue& queue, int pixelWidth,
                                const std::optional<PreviewCaptureWait>& wait, Completion done) {
    // The local pointer ends with this call; from then on the pending callbacks keep the run
    // alive.
    auto run = std::make_shared<ShareImageCaptureRun>(view, isSnapshotWorker, queue, pixelWidth, wait,
                                                      std::move(done));
    run->start();
}

} // namespace morvex
