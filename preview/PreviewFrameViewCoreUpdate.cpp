#include "canvas/ThumbnailKey.h"
#include "document/CanvasNodeAccessors.h"
#include "platform/Logger.h"
#include "preview/NeverYieldingStories.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewNotices.h"
#include "preview/StorySizeMeasurement.h"

namespace morvex {
namespace {

// How long a story size measurement may run before it counts as failed.
constexpr std::chrono::milliseconds kStorySizingPatience{5000};

} // namespace

void PreviewFrameViewCore::update(const FrameViewUpdate& update) {
    const CanvasNode& item = update.item;
    const auto* story = storyContent(item);
    const auto* page = designPageContent(item);
    const auto* html = htmlContent(item);

    m_branchContext = update.branchContext;
    if (m_localRenderFailure)
        m_localRenderFailure->message = PreviewNotices::branchConflictMessage(m_branchContext);

    m_isHTMLPreview = html != nullptr;
    if (auto fingerprint = storedPictureFingerprint(item); fingerprint != m_pictureFingerprint) {
        // A picture taken or kept of what the item held before shows the
        // item as it no longer is: after an undo or a replaced story, it
        // must not come back, here or from disk.
        m_pictureFingerprint = fingerprint;
        m_snapshotTask.cancel();
        m_loadingPreviewImage.reset();
        m_lastGoodImage.reset();
        if (m_snapshotDocumentID) configureSnapshotCache(*m_snapshotDocumentID);
    }
    m_metadataStoryID.reset();
    if (story) m_metadataStoryID = story->storyID;
    if (page) m_metadataStoryID = page->storyID;

    bool newSizeRequest = update.storySizeRequest && update.storySizeRequest != m_storySizeRequest;
    m_storySizeRequest = update.storySizeRequest;
    m_sizingStoryID.reset();
    if (!update.showLivePreviewPlaceholder) {
        if (story) m_sizingStoryID = story->storyID;
        if (page && morvex::isLocalComponent(item)) m_sizingStoryID = page->storyID;
    }

    m_isStory = story != nullptr;
    m_isLocalComponent = morvex::isLocalComponent(item);
    bool wasEditable = m_designEditorBridge->enabled();
    updateDesignEditor(item, update.scale);

    bool chromeChanged = false;
    m_typeName = item.typeName();
    std::optional<std::string> symbol(iconSymbol(item));
    std::optional<std::string> secondary;
    if (auto second = secondaryIconSymbol(item)) secondary = std::string(*second);
    if (symbol != m_titleIconSymbol || secondary != m_secondaryTitleIcon) {
        m_titleIconSymbol = std::move(symbol);
        m_secondaryTitleIcon = std::move(secondary);
        chromeChanged = true;
    }
    bool titleChanged = m_title != item.title;
    if (titleChanged) m_title = item.title;
    if (chromeChanged || titleChanged || m_designEditorBridge->enabled() != wasEditable)
        m_surface.chromeDidChange();

    CanvasSize size{item.width, item.height};
    bool sizeChanged = m_view.logicalSize != size;
    if (sizeChanged) m_view.logicalSize = size;
    bool scaleChanged = m_view.zoomScale != update.scale;
    if (scaleChanged) m_view.zoomScale = update.scale;

    m_typedPreviewArgs = morvex::typedPreviewArgs(item);
    m_typedPreviewGlobals = morvex::typedPreviewGlobals(item, update.canvasGlobals);
    m_livePreviewEnabled = story || page;
    m_allowsEditingFocus = !story;
    updateNativeFocusPolicy();

    bool wasHeld = m_connectionNotice.has_value();
    m_connectionNotice = update.previewNotice;
    if (!m_connectionNotice && update.showLivePreviewPlaceholder && story)
        m_connectionNotice = PreviewNotices::preparing();

    // Held behind a notice: nothing loads, and a page loaded before stays.
    if (m_connectionNotice) {
        m_snapshotTask.cancel();
        ++m_renderGeneration;
        m_presentation.returnToLoading();
        showNotice(m_connectionNotice);
        if (sizeChanged || scaleChanged) applyWebViewZoom();
        m_view.setNeedsLayout();
        return;
    }

    PreviewContentPlan plan = planPreviewContent(item, update.canvasGlobals, update.designSystemBaseURL,
                                                 m_typedPreviewArgs, m_typedPreviewGlobals);
    m_refusedAddress = plan.refusedAddress;
    if (m_refusedAddress) return holdRefusedAddress(sizeChanged || scaleChanged);

    showNotice(m_navigationFailure ? m_navigationFailure : m_localRenderFailure);

    if (html)
        m_webView->setAssetRepositoryRoot(update.assetRepositoryRoot ? update.assetRepositoryRoot
                                                                     : update.designSystemBaseURL);
    // The page already shows the markup its own editor committed.
    if (html && m_designEditorBridge->lastCommittedHTML == html->html) {
        m_loadedContentKey = plan.contentKey;
        m_loadedPlan = plan;
    }

    if (plan.contentKey != m_loadedContentKey) {
        reload(plan, sizeChanged || scaleChanged);
        return;
    }
    // The notice took the rendered page back to loading, and nothing loads
    // again to report it ready: it is shown afresh.
    if (wasHeld && m_documentRendered && m_presentation.isLoading()) finishPreviewPresentation();
    // A page still loading is measured when it finishes.
    if (newSizeRequest && !m_webView->isLoading()) measureInitialStorySize();
    if (sizeChanged) {
        applyWebViewZoom();
        if (m_capturesThumbnail && m_presentation.isReady()) {
            scheduleThumbnailTimeout();
            scheduleSnapshot();
        }
    } else if (scaleChanged) {
        applyWebViewZoom();
    } else if (!titleChanged) {
        return;
    }
    m_view.setNeedsLayout();
}

// Nothing loads, whichever road brought the address (a file, a paste, a
// peer, an agent); a page an earlier address loaded stops behind the notice
// and loads afresh once the address is one to load again.
void PreviewFrameViewCore::holdRefusedAddress(bool geometryChanged) {
    m_snapshotTask.cancel();
    m_navigationStallTask.cancel();
    m_liveHandoffTask.cancel();
    ++m_renderGeneration;
    if (m_webView->isLoading()) m_webView->stopLoading();
    m_loadedContentKey.clear();
    m_documentRendered = false;
    m_navigationFailure.reset();
    m_presentation.returnToLoading();
    showNotice(PreviewNotices::refusedAddress(*m_refusedAddress));
    if (geometryChanged) applyWebViewZoom();
    m_view.setNeedsLayout();
}

void PreviewFrameViewCore::updateDesignEditor(const CanvasNode& item, double scale) {
    // A web page is someone else's: it never gets an editor.
    bool enabled = !std::holds_alternative<WebPageContent>(item.content);
    bool composition = storyContent(item) || designPageContent(item);
    bool active = m_isSelected && !m_commentMode;
    m_designEditorBridge->configure(enabled, composition, item.designEdits, active, scale);
}

void PreviewFrameViewCore::reload(const PreviewContentPlan& plan, bool geometryChanged) {
    if (!m_initialStaticHTML && holdsBackKnownNeverYielding(plan)) {
        if (geometryChanged) applyWebViewZoom();
        m_view.setNeedsLayout();
        return;
    }
    m_navigationFailure.reset();
    m_sizingTask.cancel();
    // Controls read from the old page may not be the new one's.
    m_view.cachedStoryControlMetadata.reset();
    m_liveHandoffTask.cancel();
    m_navigationStallTask.cancel();
    m_documentRendered = false;
    m_loadedContentKey = plan.contentKey;
    m_loadedPlan = plan;
    m_heldItsProcess = false;
    if (m_lastGoodImage) m_loadingPreviewImage = m_lastGoodImage;
    m_presentation.returnToLoading();
    showNotice(std::nullopt);
    ++m_renderGeneration;
    m_previewMessageToken = Uuid::random().toString();
    installControlOverrides(m_livePreviewEnabled);
    m_designEditorBridge->documentWillLoad();

    if (m_initialStaticHTML) {
        std::string markup = std::move(*m_initialStaticHTML);
        m_initialStaticHTML.reset();
        m_lastStoryURL = plan.baseKey;
        std::optional<std::string> base;
        if (isLoadableURL(plan.baseKey)) base = plan.baseKey;
        m_webView->loadHTML(markup, base);
    } else if (plan.loader == PreviewContentPlan::Loader::html) {
        m_webView->loadHTML(plan.document, plan.documentBaseURL);
    } else {
        loadStoryURL(plan.baseKey);
    }
    scheduleThumbnailTimeout();
    if (geometryChanged) applyWebViewZoom();
    m_view.setNeedsLayout();
}

void PreviewFrameViewCore::loadStoryURL(const std::string& url) {
    m_lastStoryURL = url;
    m_staticPreviewRejected = false;
    if (m_presentation.showsCachedHTML()) replaceBrowser(false);
    m_navigationRequestedAt = m_queue.now();
    m_presentation.returnToLoading();
    applyWebViewZoom();
    ++m_renderGeneration;
    m_failureSettleTask.cancel();
    m_snapshotTask.cancel();
    m_sizingTask.cancel();
    m_navigationStallTask.cancel();
    m_documentRendered = false;
    if (!isLoadableURL(url)) return;
    logInfo("ArtboardWebView", "load requested item=" + itemID().toString());
    if (m_onBrowserNavigation) m_onBrowserNavigation(itemID());
    m_webView->loadURL(url);
    if (m_livePreviewEnabled) watchNavigation(url, 0);
}

void PreviewFrameViewCore::measureInitialStorySize() {
    if (!m_storySizeRequest || !m_sizingStoryID) return;
    TaskSlot::Ticket ticket = m_sizingTask.start();
    std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
    const PreviewBrowser* browser = m_webView.get();
    m_webView->callAsyncJavaScript(StorySizeMeasurement::script(*m_sizingStoryID),
                                   [weak, ticket, browser, request = *m_storySizeRequest,
                                    contentKey = m_loadedContentKey](Result<std::string> answer) {
                                       if (auto self = weak.lock())
                                           self->storySizeMeasured(ticket, browser, request, contentKey,
                                                                   std::move(answer));
                                   });
    // Snapshots wait for the measurement; one whose answer never comes (its
    // page went away first) would hold every later one back.
    m_sizingTask.sleep(m_queue, kStorySizingPatience, [weak, ticket] {
        if (auto self = weak.lock()) self->m_sizingTask.finish(ticket);
    });
}

void PreviewFrameViewCore::storySizeMeasured(TaskSlot::Ticket ticket, const PreviewBrowser* browser,
                                             const Uuid& request, const std::string& contentKey,
                                             Result<std::string> answer) {
    if (!m_sizingTask.isCurrent(ticket)) return;
    m_sizingTask.finish(ticket);
    Result<std::optional<CanvasSize>> size =
        answer ? StorySizeMeasurement::artboardSize(*answer) : std::unexpected(answer.error());
    if (!size) {
        logDebug("ArtboardWebView", "Story sizing unavailable: " + size.error().message);
        return;
    }
    // Another page, other content or a newer request: this answer is about something else.
    if (m_webView.get() != browser || m_presentation.isRetired() || m_loadedContentKey != contentKey ||
        m_storySizeRequest != request)
        return;
    // Nothing rendered yet: the request stays pending for the next finished load.
    if (!*size) return;
    m_storySizeRequest.reset();
    logDebug("ArtboardWebView", "story measured item=" + itemID().toString() + " answer=" + *answer);
    if (m_view.callbacks.onStorySize) m_view.callbacks.onStorySize(itemID(), request, **size);
}

void PreviewFrameViewCore::prepareRetry() {
    if (m_loadedPlan) NeverYieldingStories::forget(*m_loadedPlan);
    // A page that never yielded tries again where it can hold only itself.
    if (m_heldItsProcess && !m_needsProcessOfItsOwn) startInProcessOfItsOwn();
    m_navigationFailure.reset();
    m_heldItsProcess = false;
    m_loadedContentKey.clear();
}

} // namespace morvex
