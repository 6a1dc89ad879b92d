/*
 * Sets a preview page up with its scripts and message handler, then turns the messages it posts
 * back into view state. Each message is first checked against the current browser and token, then
 * either forwarded as a scroll or handled as a property report, a failure or a recovery. A failure
 * waits in m_failureSettleTask before it is reported, and a ready message cancels that wait.
 * m_renderGeneration ties the wait to one render, so a newer load silences an older failure.
 */
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewMessage.h"
#include "preview/PreviewNotices.h"
#include "preview/PreviewScripts.h"
#include "preview/PreviewSnapshotStore.h"

namespace morvex {
namespace {

// A reported render failure may be a save in progress; it counts only when
// the page has not recovered after this long.
constexpr std::chrono::milliseconds kFailureSettle{1200};

constexpr const char* kUnrenderedMessage = "This page could not render.";

} // namespace

void PreviewFrameViewCore::installControlOverrides(bool isLivePreview) {
    PreviewBrowser& browser = *m_webView;
    // This runs again on a browser already in use, as when reload() makes a new token, so the
    // scripts of the previous round are removed before new ones go in.
    browser.removeAllUserScripts();

    PreviewScriptContext context;
    context.showsCachedHTML = m_presentation.showsCachedHTML();
    context.snapshotWorker = m_isSnapshotWorker;
    context.livePreview = isLivePreview;
    context.presentationPreview = m_isPresentationPreview;
    context.playing = m_isPlaying;
    // receivedPreviewMessage hands this same token to the message reader, so a new token must be
    // in place before the scripts are installed.
    context.token = m_previewMessageToken;
    context.typedArgs = m_typedPreviewArgs;
    context.typedGlobals = m_typedPreviewGlobals;
    context.knownArgKeys = m_knownArgKeys;
    PreviewScriptPlan plan = previewScriptPlan(context);

    if (plan.registersPreviewHandler) {
        // The web view keeps the handler; it knows the view only weakly, and
        // which web view it was made for, so a replaced page is not heard.
        std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
        // The raw pointer serves only as an identity to compare and is never dereferenced, so it
        // may outlive the browser.
        const PreviewBrowser* source = &browser;
        browser.registerMessageHandler(kPreviewHandlerName, [weak, source](const std::string& json) {
            if (auto self = weak.lock()) self->receivedPreviewMessage(source, json);
        });
    } else {
        browser.unregisterMessageHandler(kPreviewHandlerName);
    }
    for (const auto& script : plan.scripts)
        browser.addUserScript(script);
    if (plan.reportsEmptyReview && m_view.callbacks.onPropertyReview)
        m_view.callbacks.onPropertyReview(itemID(), {});
}

void PreviewFrameViewCore::receivedPreviewMessage(const PreviewBrowser* browser, const std::string& json) {
    // A replaced page can still have messages under way; they carry the old browser's pointer and
    // are dropped here.
    if (browser != m_webView.get() || m_presentation.isRetired()) return;
    PreviewMessageReceiver receiver{m_isPresentationPreview, m_livePreviewEnabled, m_previewMessageToken};
    auto message = readPreviewMessage(json, receiver);
    if (!message) return;
    if (message->type == PreviewMessage::Type::playScroll) {
        if (m_view.callbacks.onPresentationScroll) m_view.callbacks.onPresentationScroll(message->deltaY);
        return;
    }
    receivedPreviewState(*message);
}

void PreviewFrameViewCore::receivedPreviewState(const PreviewMessage& message) {
    switch (message.type) {
    case PreviewMessage::Type::properties:
        // Keys add up across reports: {a, b} followed by {b, c} leaves {a, b, c}. The merged set
        // is what gets stored and what the next script plan receives, while the callback gets only
        // this report's keys.
        m_knownArgKeys.insert(message.knownKeys.begin(), message.knownKeys.end());
        if (m_snapshotURL) PreviewSnapshotStore::writeKnownArgKeys(*m_snapshotURL, m_knownArgKeys);
        if (m_view.callbacks.onPropertyReview) m_view.callbacks.onPropertyReview(itemID(), message.keys);
        return;
    case PreviewMessage::Type::failed:
        renderFailed(message);
        return;
    case PreviewMessage::Type::ready:
        renderReady();
        return;
    case PreviewMessage::Type::playScroll:
        return;
    }
}

void PreviewFrameViewCore::renderFailed(const PreviewMessage& message) {
    m_documentRendered = false;
    m_presentation.returnToLoading();
    // Makes work begun for the earlier render stale, and must come before the new generation is
    // copied for the settle wait below.
    ++m_renderGeneration;
    m_snapshotTask.cancel();
    std::string text = message.message.value_or(kUnrenderedMessage);
    std::string kind = message.kind.value_or("render");
    if (m_connectionNotice)
        showNotice(m_connectionNotice);
    else if (m_localRenderFailure)
        showNotice(m_localRenderFailure);
    else
        showNotice(PreviewNotices::settling());

    // Each failure takes a new ticket and a full wait, so one at 0 ms and another at 800 ms lead
    // to a single report at about 2000 ms.
    TaskSlot::Ticket ticket = m_failureSettleTask.start();
    int generation = m_renderGeneration;
    std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
    m_failureSettleTask.sleep(m_queue, kFailureSettle, [weak, ticket, generation, text, kind] {
        if (auto self = weak.lock()) self->settleFailure(ticket, generation, text, kind);
    });
}

void PreviewFrameViewCore::settleFailure(TaskSlot::Ticket ticket, int generation, std::string message,
                                         std::string kind) {
    if (!m_failureSettleTask.isCurrent(ticket)) return;
    m_failureSettleTask.finish(ticket);
    // A load started during the wait has raised the generation, so this failure belongs to a page
    // no longer wanted.
    if (generation != m_renderGeneration || m_presentation.isReady()) return;
    m_localRenderFailure = PreviewNotices::branchConflict(m_branchContext, message);
    showNotice(m_connectionNotice ? m_connectionNotice : m_localRenderFailure);
    if (m_view.callbacks.onPreviewState)
        m_view.callbacks.onPreviewState(itemID(), ArtboardPreviewFailure{message, kind});
    // A failed page will give no picture, so a waiting capture is answered with null now.
    if (m_capturesThumbnail) reportThumbnail(nullptr);
}

void PreviewFrameViewCore::renderReady() {
    m_failureSettleTask.cancel();
    // Both failures are cleared before the page is presented; otherwise the next update() would
    // put their notice back over a page that works.
    m_localRenderFailure.reset();
    m_navigationFailure.reset();
    m_designEditorBridge->install(false);
    finishPreviewPresentation();
}

} // namespace morvex
