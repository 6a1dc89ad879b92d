#include "platform/Logger.h"
#include "preview/NeverYieldingStories.h"
#include "preview/PageAnswerDeadline.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewNotices.h"

namespace morvex {
namespace {

// How long a page may take to answer the smallest question, and how often
// it is asked: a story that sets its state on every render never returns
// to its event loop, and holds its web process's main thread for good.
constexpr std::chrono::milliseconds kAnswerPatience{4000};
constexpr std::chrono::milliseconds kAnswerInterval{1000};

} // namespace

void PreviewFrameViewCore::watchResponsiveness(bool askNow) {
    m_responsivenessTask.cancel();
    int watch = ++m_responsivenessWatch;
    if (askNow) return askWhetherPageAnswers(watch);
    std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
    m_responsivenessTask.sleep(m_queue, kAnswerInterval, [weak, watch] {
        if (auto self = weak.lock()) self->askWhetherPageAnswers(watch);
    });
}

void PreviewFrameViewCore::askWhetherPageAnswers(int watch) {
    if (watch != m_responsivenessWatch || !m_webView || m_presentation.isRetired() ||
        m_presentation.showsCachedHTML() || m_heldItsProcess)
        return;
    // A capture's rendered page has a deadline for its picture instead.
    if (m_isSnapshotWorker && m_presentation.isReady()) return;
    std::weak_ptr<PreviewBrowser> browser = m_webView;
    std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
    askPageWithin(
        m_queue, kAnswerPatience,
        [browser](PageAnswerCompletion answer) {
            if (auto page = browser.lock()) page->evaluateJavaScript("true", std::move(answer));
        },
        [weak, browser, watch](Result<std::string> answer) {
            auto self = weak.lock();
            if (!self || watch != self->m_responsivenessWatch || self->m_webView != browser.lock() ||
                self->m_presentation.isRetired() ||
                (self->m_isSnapshotWorker && self->m_presentation.isReady()))
                return;
            if (!answer && answer.error().code == kPageUnresponsiveCode) {
                self->pageStoppedAnswering();
                return;
            }
            self->m_responsivenessTask.sleep(self->m_queue, kAnswerInterval, [weak, watch] {
                if (auto again = weak.lock()) again->askWhetherPageAnswers(watch);
            });
        });
}

void PreviewFrameViewCore::pageStoppedAnswering() {
    if (m_webView->sharesProcess()) {
        // Every page of a held process stops answering at once, so which of
        // them holds it cannot be told: the process ends, and each of its
        // pages starts again in a process of its own, where a page that
        // never yields holds only itself (browserProcessDidTerminate).
        logInfo("ArtboardWebView", "shared web process stopped answering item=" + itemID().toString());
        m_webView->endProcess();
        return;
    }
    // Alone in its process, the page is the one that holds it.
    if (m_loadedPlan) NeverYieldingStories::remember(*m_loadedPlan);
    if (m_isSnapshotWorker) {
        // The capture ends now, for good, and its process with it, instead
        // of when the thumbnail's deadline comes and again at every retry.
        m_thumbnailTimeoutTask.cancel();
        m_snapshotTask.cancel();
        m_view.lastCaptureNeverAnswered = true;
        reportThumbnail(nullptr);
        return;
    }
    pageHeldItsProcess();
}

void PreviewFrameViewCore::pageHeldItsProcess() {
    logInfo("ArtboardWebView", "page never yields item=" + itemID().toString());
    m_heldItsProcess = true;
    std::shared_ptr<PreviewBrowser> held = m_webView;
    // Nothing loads until a retry or a change of what the item holds.
    startInProcessOfItsOwn();
    held->endProcess();
    standApartAsNeverYielding();
}

void PreviewFrameViewCore::standApartAsNeverYielding() {
    m_heldItsProcess = true;
    cancelPendingWork();
    ++m_renderGeneration;
    m_documentRendered = false;
    m_navigationFailure = PreviewNotices::neverYields();
    if (m_livePreviewEnabled && m_view.callbacks.onPreviewState)
        m_view.callbacks.onPreviewState(itemID(),
                                        ArtboardPreviewFailure{m_navigationFailure->message, "render"});
    if (m_capturesThumbnail) {
        m_view.lastCaptureNeverAnswered = true;
        reportThumbnail(nullptr);
    }
    showNotice(m_navigationFailure);
}

bool PreviewFrameViewCore::holdsBackKnownNeverYielding(const PreviewContentPlan& plan) {
    bool samePage = NeverYieldingStories::holdsPage(plan);
    if (!samePage && !NeverYieldingStories::holdsStory(plan)) return false;
    // Looked at by the person, or with args of its own that may make it
    // yield, it loads, but where it can hold nothing but itself.
    if (!m_isSnapshotWorker || !samePage) {
        if (!m_needsProcessOfItsOwn) startInProcessOfItsOwn();
        return false;
    }
    logInfo("ArtboardWebView", "story known never to yield, not captured item=" + itemID().toString());
    if (m_webView->isLoading()) m_webView->stopLoading();
    m_loadedContentKey = plan.contentKey;
    m_loadedPlan = plan;
    m_heldItsProcess = true;
    cancelPendingWork();
    ++m_renderGeneration;
    m_documentRendered = false;
    m_navigationFailure = PreviewNotices::neverYields();
    showNotice(m_navigationFailure);
    reportNeverYieldsSoon();
    return true;
}

void PreviewFrameViewCore::reportNeverYieldsSoon() {
    // Not from inside the canvas's update: the report may retire the view.
    TaskSlot::Ticket ticket = m_thumbnailTimeoutTask.start();
    std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
    m_thumbnailTimeoutTask.sleep(m_queue, std::chrono::milliseconds(0), [weak, ticket] {
        auto self = weak.lock();
        if (!self || !self->m_thumbnailTimeoutTask.isCurrent(ticket)) return;
        self->m_thumbnailTimeoutTask.finish(ticket);
        if (!self->m_heldItsProcess || self->m_presentation.isRetired() || !self->m_capturesThumbnail) return;
        self->m_view.lastCaptureNeverAnswered = true;
        self->reportThumbnail(nullptr);
    });
}

void PreviewFrameViewCore::startInProcessOfItsOwn() {
    m_needsProcessOfItsOwn = true;
    std::shared_ptr<PreviewBrowser> ended = m_webView;
    replaceBrowser(false);
    // The ended page shows nothing worth keeping in front.
    if (m_representationCover == ended) {
        m_representationCover.reset();
        showBrowsers();
    }
}

bool PreviewFrameViewCore::restartAfterProcessEndedOnPurpose() {
    if (m_heldItsProcess || m_presentation.isRetired() || !m_loadedPlan) return false;
    logInfo("ArtboardWebView", "starting again in a process of its own item=" + itemID().toString());
    startInProcessOfItsOwn();
    PreviewContentPlan plan = *m_loadedPlan;
    reload(plan, false);
    return true;
}

} // namespace morvex
