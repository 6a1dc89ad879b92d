#include "preview/PreviewCaptureScripts.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewPageQueries.h"
#include "preview/PreviewScriptSources.h"
#include "preview/PreviewScripts.h"
#include "preview/PreviewSnapshotStore.h"
#include "storybook/StoryControls.h"

#include <algorithm>
#include <cmath>

namespace morvex {
namespace {

// Snapshots wait for the page to settle after the last request.
constexpr std::chrono::milliseconds kSnapshotDelay{700};
constexpr std::chrono::milliseconds kHTMLSnapshotDelay{120};
// How often a snapshot looks again whether the story size measurement ended.
constexpr std::chrono::milliseconds kSizingPollInterval{50};
// How long a snapshot waits for the story's controls before it goes on without them.
constexpr std::chrono::milliseconds kStoryControlsPatience{5000};
// A page that never becomes ready gives up its thumbnail after this long.
constexpr std::chrono::milliseconds kThumbnailDeadline{30000};
constexpr std::chrono::milliseconds kHTMLThumbnailDeadline{5000};
// A capture's page that rendered and still gave no picture this long after is
// busy for good (a story that sets its state after every render answers
// nothing while it runs): the capture ends rather than hold its worker.
// The wait for the story's controls fits well inside it.
constexpr std::chrono::milliseconds kRenderedCaptureDeadline{9000};
// Stored snapshots are read back no larger than this.
constexpr int kStoredSnapshotPixels = 640;
// The width of the picture that only proves the page has drawn, how often
// it is asked for, and how long apart.
constexpr int kBarrierSnapshotWidth = 64;
constexpr int kHandoffPictureAttempts = 3;
constexpr std::chrono::milliseconds kHandoffPictureRetryDelay{250};
constexpr double kBackgroundPixelLimit = 1280;

} // namespace

void PreviewFrameViewCore::showNotice(const std::optional<PreviewNotice>& notice) {
    PreviewCoverState state;
    state.notice = notice;
    state.ready = m_presentation.isReady();
    state.hasRepresentationCover = m_representationCover != nullptr;
    state.loadingPreviewImage = m_loadingPreviewImage;
    state.lastGoodImage = m_lastGoodImage;
    m_displayedNotice = notice;
    PreviewCovers covers = previewCovers(state);
    if (covers == m_covers) return;
    m_covers = std::move(covers);
    m_surface.showCovers(m_covers);
}

bool PreviewFrameViewCore::isLoadingPresentationCovered() const {
    return m_representationCover || m_covers.loadingCoverVisible || m_covers.snapshotVisible ||
           m_covers.notice.has_value();
}

void PreviewFrameViewCore::showLoadingPreview(std::shared_ptr<const StillImage> image) {
    if (m_presentation.isReady() || image == m_loadingPreviewImage) return;
    m_loadingPreviewImage = std::move(image);
    showNotice(m_displayedNotice);
}

void PreviewFrameViewCore::finishPreviewPresentation() {
    m_documentRendered = true;
    TaskSlot::Ticket ticket = m_liveHandoffTask.start();
    int generation = m_renderGeneration;
    std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
    m_queue.post([weak, ticket, generation] {
        auto self = weak.lock();
        if (!self || !self->m_liveHandoffTask.isCurrent(ticket) || self->m_presentation.isRetired()) return;
        if (!self->m_loadingPreviewImage && !self->m_livePreviewEnabled) {
            self->completeHandoff(ticket, generation);
            return;
        }
        // The first picture shown is the finished one: fonts, two frames, and
        // a snapshot as proof that the page has drawn.
        self->m_webView->callAsyncJavaScript(std::string(previewScripts::handoffWait()),
                                             [weak, ticket, generation](Result<std::string>) {
                                                 auto self = weak.lock();
                                                 if (self && self->isHandoffCurrent(ticket, generation))
                                                     self->takeHandoffPicture(ticket, generation, 0);
                                             });
    });
}

bool PreviewFrameViewCore::isHandoffCurrent(TaskSlot::Ticket ticket, int generation) const {
    return m_liveHandoffTask.isCurrent(ticket) && m_renderGeneration == generation &&
           !m_presentation.isRetired();
}

void PreviewFrameViewCore::takeHandoffPicture(TaskSlot::Ticket ticket, int generation, int attempt) {
    std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
    m_webView->takeSnapshot(kBarrierSnapshotWidth, SnapshotFit::atMostWidth,
                            [weak, ticket, generation, attempt](std::shared_ptr<const StillImage> image) {
                                auto self = weak.lock();
                                if (!self || !self->isHandoffCurrent(ticket, generation)) return;
                                // The page has said it rendered and a story says so only once: a
                                // picture that cannot be taken is asked for again, and after that the
                                // page is shown without one rather than stay covered for good.
                                if (image || attempt + 1 >= kHandoffPictureAttempts) {
                                    self->completeHandoff(ticket, generation);
                                    return;
                                }
                                self->m_liveHandoffTask.sleep(
                                    self->m_queue, kHandoffPictureRetryDelay,
                                    [weak, ticket, generation, attempt] {
                                        auto self = weak.lock();
                                        if (self && self->isHandoffCurrent(ticket, generation))
                                            self->takeHandoffPicture(ticket, generation, attempt + 1);
                                    });
                            });
}

void PreviewFrameViewCore::completeHandoff(TaskSlot::Ticket ticket, int generation) {
    if (!isHandoffCurrent(ticket, generation)) return;
    m_liveHandoffTask.finish(ticket);
    m_presentation.becomeReady();
    if (m_representationCover) {
        m_representationCover->setDelegate(nullptr);
        m_representationCover.reset();
        showBrowsers();
    }
    m_loadingPreviewImage.reset();
    if (m_navigationRequestedAt) {
        double milliseconds =
            std::chrono::duration<double, std::milli>(m_queue.now() - *m_navigationRequestedAt).count();
        m_navigationRequestedAt.reset();
        if (m_view.callbacks.onReadyLatency) m_view.callbacks.onReadyLatency(milliseconds);
    }
    if (m_view.callbacks.onPreviewState) m_view.callbacks.onPreviewState(itemID(), std::nullopt);
    showNotice(m_connectionNotice    ? m_connectionNotice
               : m_navigationFailure ? m_navigationFailure
                                     : m_localRenderFailure);
    if (!m_presentation.showsCachedHTML() && (m_capturesThumbnail || m_livePreviewEnabled))
        scheduleSnapshot();
    if (m_isSnapshotWorker && !m_presentation.showsCachedHTML())
        scheduleThumbnailTimeout(kRenderedCaptureDeadline);
}

double PreviewFrameViewCore::backingScale() const {
    return m_surface.windowBackingScale().value_or(2);
}

int PreviewFrameViewCore::snapshotPixelWidth(double pixelLimit) const {
    const CanvasSize& size = m_view.logicalSize;
    double longer = std::max({1.0, size.width, size.height});
    return std::max(1, static_cast<int>(std::lround(pixelLimit * size.width / longer)));
}

void PreviewFrameViewCore::scheduleSnapshot() {
    if (m_isPreviewSuspended) return;
    TaskSlot::Ticket ticket = m_snapshotTask.start();
    int generation = m_renderGeneration;
    std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
    m_snapshotTask.sleep(m_queue, m_isHTMLPreview ? kHTMLSnapshotDelay : kSnapshotDelay,
                         [weak, ticket, generation] {
                             if (auto self = weak.lock()) self->takeScheduledSnapshot(ticket, generation);
                         });
}

void PreviewFrameViewCore::takeScheduledSnapshot(TaskSlot::Ticket ticket, int generation) {
    if (!m_snapshotTask.isCurrent(ticket)) return;
    if (generation != m_renderGeneration) {
        m_snapshotTask.finish(ticket);
        return;
    }
    // A measurement may resize the item, which asks for a snapshot of its own.
    if (m_sizingTask.isRunning()) {
        std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
        m_snapshotTask.sleep(m_queue, kSizingPollInterval, [weak, ticket, generation] {
            if (auto self = weak.lock()) self->takeScheduledSnapshot(ticket, generation);
        });
        return;
    }
    if (m_metadataStoryID && !m_view.cachedStoryControlMetadata) {
        readStoryControlsThenSnapshot(ticket, generation);
        return;
    }
    captureScheduledSnapshot(ticket, generation);
}

void PreviewFrameViewCore::readStoryControlsThenSnapshot(TaskSlot::Ticket ticket, int generation) {
    std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
    // A page that never answers costs its controls, not its picture.
    auto proceed = [weak, ticket, generation, started = std::make_shared<bool>(false)] {
        if (*started) return;
        *started = true;
        if (auto self = weak.lock()) self->captureScheduledSnapshot(ticket, generation);
    };
    m_snapshotTask.sleep(m_queue, kStoryControlsPatience, proceed);
    PreviewPageQueries::readStoryControls(
        *this, *m_metadataStoryID, [weak, ticket, generation, proceed](Result<nlohmann::json> payload) {
            auto self = weak.lock();
            if (!self || !self->m_snapshotTask.isCurrent(ticket)) return;
            // A failed read is tried again by the next snapshot.
            if (payload && generation == self->m_renderGeneration)
                self->m_view.cachedStoryControlMetadata = StoryControlMetadata::fromPayload(*payload);
            proceed();
        });
}

void PreviewFrameViewCore::captureScheduledSnapshot(TaskSlot::Ticket ticket, int generation) {
    if (!m_snapshotTask.isCurrent(ticket)) return;
    if (!m_presentation.isReady() || m_connectionNotice || generation != m_renderGeneration) {
        m_snapshotTask.finish(ticket);
        return;
    }
    // A worker's picture stands for the page at rest, not half-way through a
    // fade; the page runs the script before it draws the snapshot.
    if (m_isSnapshotWorker)
        m_webView->evaluateJavaScript(std::string(captureScripts::finishAnimations()), {});
    double limit = m_view.snapshotPixelLimit();
    std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
    m_webView->takeSnapshot(snapshotPixelWidth(limit), SnapshotFit::atMostWidth,
                            [weak, ticket, generation, limit](std::shared_ptr<const StillImage> image) {
                                if (auto self = weak.lock())
                                    self->snapshotArrived(ticket, generation, limit, std::move(image));
                            });
}

void PreviewFrameViewCore::snapshotArrived(TaskSlot::Ticket ticket, int generation, double limit,
                                           std::shared_ptr<const StillImage> image) {
    if (!m_snapshotTask.isCurrent(ticket)) return;
    if (!m_presentation.isReady() || m_connectionNotice || generation != m_renderGeneration) {
        m_snapshotTask.finish(ticket);
        return;
    }
    m_thumbnailTimeoutTask.cancel();
    m_view.lastCaptureLimit = limit;
    if (!image) {
        m_snapshotTask.finish(ticket);
        reportThumbnail(nullptr);
        return;
    }
    m_lastGoodImage = image;
    if (m_snapshotURL && !m_isHTMLPreview) m_surface.saveSnapshotInBackground(image, *m_snapshotURL);
    // The run goes on: the thumbnail is reported once the markup is captured.
    if (canMakeStaticPreview()) {
        captureStaticMarkup(ticket, generation, std::move(image));
        return;
    }
    m_snapshotTask.finish(ticket);
    reportThumbnail(std::move(image));
}

void PreviewFrameViewCore::reportThumbnail(std::shared_ptr<const StillImage> image) {
    if (m_view.callbacks.onThumbnailReady) m_view.callbacks.onThumbnailReady(std::move(image));
}

void PreviewFrameViewCore::scheduleThumbnailTimeout(std::optional<std::chrono::milliseconds> deadline) {
    m_thumbnailTimeoutTask.cancel();
    if (!m_capturesThumbnail) return;
    TaskSlot::Ticket ticket = m_thumbnailTimeoutTask.start();
    int generation = m_renderGeneration;
    bool rendered = deadline.has_value();
    std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
    m_thumbnailTimeoutTask.sleep(
        m_queue, deadline.value_or(m_isHTMLPreview ? kHTMLThumbnailDeadline : kThumbnailDeadline),
        [weak, ticket, generation, rendered] {
            auto self = weak.lock();
            if (!self || !self->m_thumbnailTimeoutTask.isCurrent(ticket)) return;
            self->m_thumbnailTimeoutTask.finish(ticket);
            if (generation != self->m_renderGeneration || self->m_presentation.isRetired()) return;
            // The capture under way would only come back to a view that gave up.
            if (rendered) self->m_snapshotTask.cancel();
            // In a shared process another page may be what held it.
            self->m_view.lastCaptureNeverAnswered = rendered && !self->m_webView->sharesProcess();
            self->reportThumbnail(nullptr);
        });
}

void PreviewFrameViewCore::capturesThumbnailDidChange(bool captures) {
    PreviewDesignEditorBridge& bridge = *m_designEditorBridge;
    bool wasDeferring = bridge.defersInactiveInstallation();
    bridge.setDefersInactiveInstallation(captures);
    if (!captures && wasDeferring && bridge.enabled()) bridge.install(false);
    if (!captures) return;
    if (m_heldItsProcess) return reportNeverYieldsSoon();
    scheduleThumbnailTimeout();
    if (!m_webView->isLoading() && m_presentation.isReady()) scheduleSnapshot();
}

void PreviewFrameViewCore::snapshotWorkerDidChange(bool worker) {
    updateNativeFocusPolicy();
    m_webView->evaluateJavaScript(
        std::string("window.__morvexSnapshotRuntime = ") + (worker ? "true" : "false"), {});
    if (!worker && m_presentation.isReady()) {
        // Shown to the eye again: presented afresh, so the page is current when it appears.
        ++m_renderGeneration;
        m_snapshotTask.cancel();
        m_presentation.returnToLoading();
        if (m_lastGoodImage) m_loadingPreviewImage = m_lastGoodImage;
        showNotice(m_connectionNotice);
        applyWebViewZoom();
        m_view.setNeedsLayout();
        finishPreviewPresentation();
        scheduleThumbnailTimeout();
    }
    // A live page is watched for as long as it lives.
    if (!worker) watchResponsiveness();
    applyWebViewZoom();
    m_view.setNeedsLayout();
}

void PreviewFrameViewCore::setPreviewSuspended(bool suspended, std::shared_ptr<const StillImage> image) {
    if (m_presentation.isRetired()) return;
    if (m_isPreviewSuspended == suspended) {
        if (suspended && image) {
            m_backgroundPreview = image;
            m_surface.showBackgroundPreview(m_backgroundPreview);
        }
        return;
    }
    ++m_suspensionGeneration;
    m_isPreviewSuspended = suspended;

    if (suspended) {
        m_snapshotTask.cancel();
        m_thumbnailTimeoutTask.cancel();
        m_backgroundPreview = image ? image : m_lastGoodImage ? m_lastGoodImage : m_loadingPreviewImage;
        m_surface.showBackgroundPreview(m_backgroundPreview);
        m_webView->setMediaPlaybackSuspended(true);
        showBrowsers();
        updateNativeFocusPolicy();
        return;
    }

    showBrowsers();
    m_webView->setMediaPlaybackSuspended(false);
    if (m_backgroundPreview && *m_backgroundPreview) {
        // The still image stays until the page has drawn again after screen updates.
        std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
        int generation = m_suspensionGeneration;
        m_webView->takeSnapshot(
            1, SnapshotFit::atMostWidth, [weak, generation](std::shared_ptr<const StillImage> proof) {
                auto self = weak.lock();
                if (!self || !proof || self->m_presentation.isRetired() || self->m_isPreviewSuspended ||
                    self->m_suspensionGeneration != generation)
                    return;
                self->m_backgroundPreview.reset();
                self->m_surface.showBackgroundPreview(std::nullopt);
            });
    } else {
        m_backgroundPreview.reset();
        m_surface.showBackgroundPreview(std::nullopt);
    }
    if (m_presentation.isReady()) {
        if (!m_presentation.showsCachedHTML()) scheduleSnapshot();
    } else {
        scheduleThumbnailTimeout();
    }
    updateNativeFocusPolicy();
}

void PreviewFrameViewCore::captureBackgroundPreview(
    std::function<void(std::shared_ptr<const StillImage>)> done) {
    if (auto image = m_lastGoodImage ? m_lastGoodImage : m_loadingPreviewImage) {
        done(std::move(image));
        return;
    }
    m_webView->takeSnapshot(snapshotPixelWidth(std::min(m_view.snapshotPixelLimit(), kBackgroundPixelLimit)),
                            SnapshotFit::atMostWidth, std::move(done));
}

void PreviewFrameViewCore::configureSnapshotCache(const Uuid& documentID) {
    m_snapshotDocumentID = documentID;
    std::filesystem::path url = PreviewSnapshotStore::url(documentID, itemID(), m_pictureFingerprint);
    if (m_snapshotURL == url) return;
    m_snapshotURL = url;
    m_lastGoodImage = m_surface.loadSnapshot(url, kStoredSnapshotPixels);
    m_knownArgKeys = PreviewSnapshotStore::readKnownArgKeys(url);
    installControlOverrides(m_livePreviewEnabled);
}

void PreviewFrameViewCore::clearSnapshot() {
    m_snapshotTask.cancel();
    m_lastGoodImage.reset();
    m_knownArgKeys.clear();
    showNotice(m_displayedNotice);
    if (m_snapshotURL) PreviewSnapshotStore::remove(*m_snapshotURL);
    installControlOverrides(m_livePreviewEnabled);
}

void PreviewFrameViewCore::previewRecovery() {
    if (m_view.callbacks.onPreviewRecovery) m_view.callbacks.onPreviewRecovery(itemID());
}

void PreviewFrameViewCore::previewHelp() {
    if (m_view.callbacks.onPreviewHelp) m_view.callbacks.onPreviewHelp(itemID());
}

} // namespace morvex
