#include "agent/AgentConnectionPrompt.h"
#include "platform/Logger.h"
#include "preview/NavigationPolicy.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewNotices.h"
#include "preview/PreviewScripts.h"

namespace morvex {
namespace {

// A story's local server answers in moments; a load that has not committed
// after this long is stuck and made afresh. The fresh one gets what is left
// of the minute any page load is given.
constexpr std::chrono::seconds kNavigationStallLimit{10};
constexpr std::chrono::seconds kNavigationRetryLimit{50};

} // namespace

PreviewBrowserDelegate::PolicyDecision
PreviewFrameViewCore::decidePolicy(PreviewBrowser& browser, const std::string& url, NavigationType type) {
    // A still page goes nowhere: what looks like a link in it is a picture of one.
    if (type == NavigationType::linkActivated && isCurrent(browser) && m_presentation.showsCachedHTML())
        return PolicyDecision::cancel;
    switch (decideNavigation(url, type == NavigationType::linkActivated)) {
    case NavigationDecision::copyConnection:
        if (m_surface.copyToClipboard(agentConnectInstructions()))
            browser.evaluateJavaScript(
                "document.getElementById('copy-prompt').textContent = 'Copied! Paste into your agent'", {});
        return PolicyDecision::cancel;
    case NavigationDecision::openExternally:
        m_surface.openExternally(url);
        return PolicyDecision::cancel;
    case NavigationDecision::allow:
        break;
    }
    return PolicyDecision::allow;
}

void PreviewFrameViewCore::browserDidCommit(PreviewBrowser& browser) {
    if (!isCurrent(browser)) return;
    m_navigationStallTask.cancel();
    // A reused web view was hidden when its last owner handed it back.
    browser.setVisible(true);
    logInfo("ArtboardWebView", "navigation committed item=" + itemID().toString());
    applyWebViewZoom();
    // Asked from here: a story may hold its page before the load ends.
    watchResponsiveness();
}

void PreviewFrameViewCore::browserDidFinish(PreviewBrowser& browser) {
    if (!isCurrent(browser)) return;
    PreviewDesignEditorBridge& bridge = *m_designEditorBridge;
    if (m_presentation.showsCachedHTML()) {
        bridge.documentDidLoad();
        bridge.install(false);
        finishPreviewPresentation();
        return;
    }
    browser.evaluateJavaScript(setComponentPlayingScript(m_isPlaying), {});
    bridge.setPreviewing(m_isPlaying);
    bridge.documentDidLoad();
    logInfo("ArtboardWebView", "navigation finished item=" + itemID().toString());
    applyWebViewZoom();
    measureInitialStorySize();
    bridge.install(false);
    // Stories and design pages say themselves when they have rendered; a web
    // page is someone else's and never will, so its finished load is the sign
    // (waiting for a message that never comes left it grey for good).
    if (m_isHTMLPreview || !m_metadataStoryID) finishPreviewPresentation();
    // A capture waits on its page: one that never yields gives it up soonest.
    watchResponsiveness(m_isSnapshotWorker);
}

void PreviewFrameViewCore::browserDidFail(PreviewBrowser& browser, const Error& error) {
    if (isCurrent(browser)) previewFailed(error);
}

void PreviewFrameViewCore::browserProcessDidTerminate(PreviewBrowser& browser) {
    if (!isCurrent(browser)) return;
    if (browser.processEndedOnPurpose() && restartAfterProcessEndedOnPurpose()) return;
    previewFailed(std::nullopt);
}

void PreviewFrameViewCore::previewFailed(const std::optional<Error>& error) {
    if (m_presentation.showsCachedHTML()) {
        rejectStaticPreview();
        return;
    }
    if (error && error->code == kCancelledCode) return;
    m_navigationStallTask.cancel();
    m_documentRendered = false;
    m_presentation.returnToLoading();
    m_liveHandoffTask.cancel();
    m_snapshotTask.cancel();
    if (m_capturesThumbnail) reportThumbnail(nullptr);
    std::optional<std::string> details;
    if (error) details = error->message;
    m_navigationFailure = PreviewNotices::reconnecting(details);
    if (m_livePreviewEnabled && m_view.callbacks.onPreviewState)
        m_view.callbacks.onPreviewState(
            itemID(),
            ArtboardPreviewFailure{error ? error->message : "Preview process stopped", "connection"});
    // A server notice says more; the failure waits behind it.
    if (!m_connectionNotice) showNotice(m_navigationFailure);
}

void PreviewFrameViewCore::watchNavigation(const std::string& url, int attempt) {
    TaskSlot::Ticket ticket = m_navigationStallTask.start();
    std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
    auto limit = attempt == 0 ? kNavigationStallLimit : kNavigationRetryLimit;
    m_navigationStallTask.sleep(m_queue, limit, [weak, ticket, url, attempt] {
        if (auto self = weak.lock()) self->navigationStalled(ticket, url, attempt);
    });
}

void PreviewFrameViewCore::navigationStalled(TaskSlot::Ticket ticket, const std::string& url, int attempt) {
    if (!m_navigationStallTask.isCurrent(ticket)) return;
    m_navigationStallTask.finish(ticket);
    logInfo("ArtboardWebView", "navigation stalled item=" + itemID().toString());
    // Now and then the web engine leaves a request to the local server
    // unanswered for good, while the same request made afresh goes through.
    m_webView->stopLoading();
    if (attempt == 0) {
        m_webView->loadURL(url);
        watchNavigation(url, attempt + 1);
        return;
    }
    // A failure the recovery can act on, not covers that stay for good.
    previewFailed(Error{"The request timed out.", "timed-out"});
}

} // namespace morvex
