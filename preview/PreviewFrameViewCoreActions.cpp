/*
 * Keeps the page's rendering scale in step with the canvas zoom, and passes menu choices, copy
 * requests and play requests to the canvas's callbacks. A geometry change is first written to the
 * shared view fields, which applyWebViewZoom then reads to size the scale host and the web views.
 * The menu leaves out entries the canvas says it does not answer, and performing a choice whose
 * callback is unset does nothing. Delayed work holds the core weakly and does nothing once it is
 * gone.
 */
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewScripts.h"

#include <algorithm>

namespace morvex {
namespace {

// How long the copy-reference button says that it copied.
constexpr std::chrono::milliseconds kCopyFeedback{1200};
// The zoom counts as settled when it has not changed for this long.
constexpr std::chrono::milliseconds kZoomSettle{250};

} // namespace

void PreviewFrameViewCore::applyWebViewZoom() {
    if (m_presentation.isRetired()) return;
    // Zooming scales the drawn page, which costs nothing and never lays it
    // out again, but is soft above 1. So once the zoom has settled above 1
    // the page is laid out again at that zoom (up to the canvas's rendering
    // scale), sharp; doing that on every step would stall on heavy pages.
    // Rendering larger than needed below 1 only costs memory. A worker
    // renders for captures, at the page's own size.
    double wanted = std::max(1.0, m_view.zoomScale);
    // Zooming back to the settled value within the wait drops the pending change, so the page is
    // not laid out again for nothing.
    if (wanted == m_settledPageZoom) {
        m_pageZoomSettle.cancel();
    } else if (!m_pageZoomSettle.isActive() || wanted != m_pendingPageZoom) {
        // Only a new target restarts the wait. A repeated call at the same zoom, such as after a
        // resize, leaves the running timer alone.
        m_pendingPageZoom = wanted;
        std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
        m_pageZoomSettle = m_queue.postAfter(kZoomSettle, [weak] {
            auto self = weak.lock();
            if (!self) return;
            // The zoom is read afresh, so the call below finds it equal to the settled value and
            // starts no further wait.
            self->m_settledPageZoom = std::max(1.0, self->m_view.zoomScale);
            self->applyWebViewZoom();
        });
    }
    // With a rendering scale of 2, a settled zoom of 3 gives a page zoom of 2; a canvas zoom of
    // 0.5 was already raised to 1 above.
    double pageZoom = m_isSnapshotWorker ? 1 : std::min(m_canvasRenderingScale, m_settledPageZoom);
    ScaleHostGeometry geometry = scaleHostGeometry(m_view.logicalSize, m_view.zoomScale, pageZoom);
    if (geometry != m_scaleHost) {
        m_scaleHost = geometry;
        m_surface.showScaleHost(m_scaleHost);
    }
    if (m_webView->pageZoom() != pageZoom) m_webView->setPageZoom(pageZoom);
    // The cover, when there is one, follows the same page zoom so that both pages are drawn at one
    // scale.
    if (m_representationCover && m_representationCover->pageZoom() != pageZoom)
        m_representationCover->setPageZoom(pageZoom);
}

void PreviewFrameViewCore::updateGeometry(const CanvasNode& item, double scale) {
    CanvasSize size{item.width, item.height};
    if (size == m_view.logicalSize && scale == m_view.zoomScale) return;
    m_view.logicalSize = size;
    m_view.zoomScale = scale;
    m_view.layoutCommentOverlays();
    // An unselected frame's editor is not told the new scale here, and comment mode keeps the
    // editor of a selected one inactive.
    if (m_isSelected) m_designEditorBridge->setActive(!m_commentMode, scale);
    // Must follow the two assignments above, since it takes size and zoom from the view and not
    // from arguments.
    applyWebViewZoom();
    m_view.setNeedsLayout();
}

std::vector<FrameMenuEntry> PreviewFrameViewCore::artboardMenu() {
    if (m_view.callbacks.onSelect) m_view.callbacks.onSelect(itemID());
    const FrameViewCallbacks& callbacks = m_view.callbacks;
    auto answered = [&](FrameMenuAction action) {
        auto asks = [&](FrameCommand command) {
            // With no `answers` callback set, these commands count as answered and stay in the
            // menu; copyLink depends on its own callback instead.
            return !callbacks.answers || callbacks.answers(command, itemID());
        };
        switch (action) {
        case FrameMenuAction::explore:
            return asks(FrameCommand::explore);
        case FrameMenuAction::copyToHTML:
            return asks(FrameCommand::copyToHTML);
        case FrameMenuAction::copyLink:
            return bool(callbacks.onCopyLink);
        case FrameMenuAction::duplicate:
            return asks(FrameCommand::duplicate);
        case FrameMenuAction::openStory:
            return asks(FrameCommand::openStory);
        case FrameMenuAction::separator:
            return true;
        }
        return false;
    };
    std::vector<FrameMenuEntry> entries;
    for (auto& entry : frameMenuEntries(m_isStory, m_isLocalComponent))
        if (answered(entry.action)) entries.push_back(std::move(entry));
    // A separator with nothing after it, or nothing before it, separates nothing.
    while (!entries.empty() && entries.back().action == FrameMenuAction::separator)
        entries.pop_back();
    if (!entries.empty() && entries.front().action == FrameMenuAction::separator)
        entries.erase(entries.begin());
    return entries;
}

void PreviewFrameViewCore::perform(FrameMenuAction action) {
    const FrameViewCallbacks& callbacks = m_view.callbacks;
    auto send = [this](const std::function<void(const Uuid&)>& callback) {
        if (callback) callback(itemID());
    };
    switch (action) {
    case FrameMenuAction::explore:
        send(callbacks.onExplore);
        return;
    case FrameMenuAction::copyToHTML:
        send(callbacks.onCopyToHTML);
        return;
    // Unlike the other commands, this one gets text back from its callback for the clipboard, so
    // it does not go through `send`.
    case FrameMenuAction::copyLink:
        copyLink();
        return;
    case FrameMenuAction::duplicate:
        send(callbacks.onDuplicate);
        return;
    case FrameMenuAction::openStory:
        send(callbacks.onOpenStory);
        return;
    case FrameMenuAction::separator:
        return;
    }
}

void PreviewFrameViewCore::copyLink() {
    if (!m_view.callbacks.onCopyLink) return;
    // When the callback returns no text, the clipboard keeps what it had.
    if (auto text = m_view.callbacks.onCopyLink(itemID())) m_surface.copyToClipboard(*text);
}

void PreviewFrameViewCore::copyReference() {
    if (!m_view.callbacks.onCopyReference) return;
    auto text = m_view.callbacks.onCopyReference(itemID());
    if (!text) return;
    m_surface.copyToClipboard(*text);
    // Set only after text was really copied; the timer below clears it after 1200 ms and has the
    // chrome redrawn again.
    m_referenceCopied = true;
    m_surface.chromeDidChange();
    std::weak_ptr<PreviewFrameViewCore> weak = weakSelf();
    m_copyFeedback = m_queue.postAfter(kCopyFeedback, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->m_referenceCopied = false;
        self->m_surface.chromeDidChange();
    });
}

void PreviewFrameViewCore::togglePlay() {
    // Only passes the request on; m_isPlaying is not changed here.
    if (m_view.callbacks.onPlayToggle) m_view.callbacks.onPlayToggle(itemID());
}

// Expects m_isPlaying to hold the new value already, as each step reads it.
void PreviewFrameViewCore::isPlayingDidChange() {
    updateNativeFocusPolicy();
    m_webView->evaluateJavaScript(setComponentPlayingScript(m_isPlaying), {});
    m_surface.chromeDidChange();
    // Cached markup cannot play, so the story's last URL is loaded live; with no such URL the
    // cached page stays.
    if (m_isPlaying && m_presentation.showsCachedHTML() && !m_presentation.isRetired()) {
        if (m_lastStoryURL) loadStoryURL(*m_lastStoryURL);
    } else if (!m_isPlaying && m_view.staticPreviewRequested() && !m_presentation.showsCachedHTML()) {
        // A static preview cannot be made while playing, so one that is still requested is
        // scheduled once play stops on a live page.
        scheduleSnapshot();
    }
    m_designEditorBridge->setPreviewing(m_isPlaying);
}

} // namespace morvex
