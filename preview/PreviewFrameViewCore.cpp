/*
 * Decides what a live frame view shows and how it reacts, and leaves all widget work to the
 * surface it is given. It drives one current web view and, after a swap, keeps the replaced one as
 * a cover in front. Creation has two steps, construction and then a first update that loads the
 * item. Swapping and releasing a web view both detach it first, so that an old page no longer
 * reports to this object. Flags set by the canvas are mirrored here, and only a real change starts
 * work.
 */
#include "preview/PreviewFrameViewCore.h"

#include "canvas/ThumbnailKey.h"
#include "document/CanvasNodeAccessors.h"
#include "preview/PreviewFocusPolicy.h"

namespace morvex {
namespace {

// The ending of a frame document whose root element is white.
constexpr std::string_view kWhiteRootEnding = "background:#FFFFFF\"></main>";

} // namespace

std::shared_ptr<PreviewFrameViewCore> PreviewFrameViewCore::create(CanvasFrameView& view,
                                                                   PreviewFrameSurface& surface,
                                                                   MainQueue& queue,
                                                                   const FrameViewSetup& setup) {
    auto core = std::make_shared<PreviewFrameViewCore>(Passkey{}, view, surface, queue, setup);
    // Needs the shared object: the first load installs handlers that hold it weakly.
    FrameViewUpdate first;
    // The first load takes the same path as later updates, with the item the view was set up with.
    first.item = setup.item;
    first.scale = 1;
    first.canvasGlobals = setup.canvasGlobals;
    core->update(first);
    return core;
}

// Order matters: the script permission and the data store must be set before adoptOrMakeBrowser,
// because browserSettings reads them to choose or make the web view.
PreviewFrameViewCore::PreviewFrameViewCore(Passkey, CanvasFrameView& view, PreviewFrameSurface& surface,
                                           MainQueue& queue, const FrameViewSetup& setup)
    : m_view(view), m_surface(surface), m_queue(queue), m_onBrowserNavigation(setup.onBrowserNavigation),
      m_designEditorBridge(std::make_unique<PreviewDesignEditorBridge>(queue)),
      m_previewMessageToken(Uuid::random().toString()) {
    const CanvasNode& item = setup.item;
    m_pictureFingerprint = storedPictureFingerprint(item);
    m_isPresentationPreview = setup.presentationPreview;
    m_canvasRenderingScale = setup.canvasRenderingScale;
    // Web pages are the one kind of item that cannot be authored on the static surface.
    m_allowsStaticAuthoring = !std::holds_alternative<WebPageContent>(item.content);
    m_allowsStaticScripts = htmlContent(item) || (designPageContent(item) && !morvex::isLocalComponent(item));
    // Without isolation the store stays unset, and adoptOrMakeBrowser then accepts a pooled web
    // view with whatever store it has.
    if (setup.isolateComponentStorage) m_componentDataStore = m_surface.makeDataStore();
    m_isSnapshotWorker = setup.snapshotWorker;
    m_isLooseLayer = item.isLooseLayer();
    m_canvasKind = item.canvasKind;
    m_initialStaticHTML = setup.staticHTML;
    m_presentation = PreviewPresentation::loading(setup.staticHTML ? PreviewPresentation::Surface::cachedHTML
                                                                   : PreviewPresentation::Surface::runtime);
    // The canvas assigns its flags after construction; these are the view's own starting values.
    m_capturesThumbnail = m_view.capturesThumbnail();
    m_isSelected = m_view.isSelected();
    m_commentMode = m_view.commentMode();
    m_isPlaying = m_view.isPlaying();
    m_staticPreviewRequested = m_view.staticPreviewRequested();

    adoptOrMakeBrowser(setup);
    m_designEditorBridge->isLooseCanvasItem = m_isLooseLayer;
    m_designEditorBridge->attach(m_webView);
    // The item's document is yet to load: the blank page a new web view shows gets no editor.
    m_designEditorBridge->documentWillLoad();
    connectDesignEditor();

    const auto* html = htmlContent(item);
    // An exact text search, for canvas frames only: a root styled with #ffffff or #FFF does not
    // count as white.
    m_whiteContent = m_canvasKind == HTMLCanvasKind::frame && html &&
                     html->html.find(kWhiteRootEnding) != std::string::npos;
    // Keeps the canvas visible behind a loose layer's transparent parts. A new web view needs this
    // again, as in replaceBrowser.
    if (m_isLooseLayer) m_webView->setDrawsBackground(false);
    // The web view gets a plain pointer to this object, which is why the destructor and
    // detachBrowser clear it.
    m_webView->setDelegate(this);
    showBrowsers();
}

PreviewFrameViewCore::~PreviewFrameViewCore() {
    // A web view outliving the view (in a pool, or held by GTK) must not call back into it.
    if (m_webView) m_webView->setDelegate(nullptr);
    if (m_representationCover) m_representationCover->setDelegate(nullptr);
}

// The runtime surface always runs scripts and may get the isolated store and a process of its own.
// The static surface gets neither of those, and runs scripts only if the item allows it.
PreviewBrowserSettings PreviewFrameViewCore::browserSettings(bool staticSurface) const {
    PreviewBrowserSettings settings;
    settings.allowsContentJavaScript = staticSurface ? m_allowsStaticScripts : true;
    if (!staticSurface) settings.dataStore = m_componentDataStore;
    settings.processOfItsOwn = m_needsProcessOfItsOwn && !staticSurface;
    return settings;
}

void PreviewFrameViewCore::adoptOrMakeBrowser(const FrameViewSetup& setup) {
    bool staticSurface = setup.staticHTML.has_value();
    PreviewBrowserSettings wanted = browserSettings(staticSurface);
    // The cast gives null both when nothing was offered and when the offered web view is of
    // another kind; either way a new one is made below.
    if (auto pooled = std::dynamic_pointer_cast<PreviewBrowser>(setup.reusingWebView)) {
        bool scriptsFit = pooled->allowsContentJavaScript() == wanted.allowsContentJavaScript;
        // The store matters only for a runtime surface with an isolated store, which must be that
        // very store.
        bool storeFits =
            staticSurface || !m_componentDataStore || pooled->dataStore() == m_componentDataStore.get();
        if (scriptsFit && storeFits) {
            m_webView = std::move(pooled);
            return;
        }
    }
    m_webView = m_surface.makeBrowser(wanted);
}

void PreviewFrameViewCore::showBrowsers() {
    // Suspending only takes the web views off the screen. Both stay held here, so a later call can
    // show them again.
    if (m_isPreviewSuspended)
        m_surface.showBrowsers(nullptr, nullptr);
    else
        m_surface.showBrowsers(m_webView, m_representationCover);
}

void PreviewFrameViewCore::detachBrowser(PreviewBrowser& browser) {
    // Comes first, so that nothing stopLoading causes is reported to this core.
    browser.setDelegate(nullptr);
    browser.stopLoading();
    browser.removeAllUserScripts();
    browser.unregisterMessageHandler(PreviewDesignEditorBridge::kMessageHandlerName);
    browser.unregisterMessageHandler(kPreviewHandlerName);
    browser.setPermitsCanvasFocus(false);
}

// Swaps in a fresh web view for the given surface. The old page is detached but kept as the cover,
// so that it can stay visible while the new one loads. Everything tied to a single web view, such
// as delegate, background, editor, focus and zoom, has to be set up again on the new one.
void PreviewFrameViewCore::replaceBrowser(bool staticHTML) {
    std::shared_ptr<PreviewBrowser> old = m_webView;
    detachBrowser(*old);
    // Only the first replaced page stays in front: a second swap before the
    // new page is ready drops the page in between.
    if (!m_representationCover) m_representationCover = old;

    m_webView = m_surface.makeBrowser(browserSettings(staticHTML));
    m_documentRendered = false;
    // A retired presentation is not replaced by a loading one.
    if (!m_presentation.isRetired())
        m_presentation = PreviewPresentation::loading(staticHTML ? PreviewPresentation::Surface::cachedHTML
                                                                 : PreviewPresentation::Surface::runtime);
    m_webView->setDelegate(this);
    if (m_isLooseLayer) m_webView->setDrawsBackground(false);
    m_designEditorBridge->attach(m_webView);
    m_designEditorBridge->documentWillLoad();
    // Only the runtime surface gets control overrides.
    if (!staticHTML) installControlOverrides(m_livePreviewEnabled);
    // Suspension was applied to the old web view, so a swap while suspended must repeat it or the
    // new page could play media.
    if (m_isPreviewSuspended) m_webView->setMediaPlaybackSuspended(true);
    showBrowsers();
    m_presentation.returnToLoading();
    updateNativeFocusPolicy();
    applyWebViewZoom();
    showNotice(std::nullopt);
}

// Retires the view and hands over its web view, stripped of handlers, scripts and file access.
// Calling it again does no further work and gives the same answer: the web view, or null if it had
// a process of its own.
std::shared_ptr<PooledWebView> PreviewFrameViewCore::releaseWebViewForReuse() {
    // A process of its own ends with the view rather than wait in a pool.
    if (m_presentation.isRetired()) return m_needsProcessOfItsOwn ? nullptr : m_webView;
    m_presentation.retire();
    if (m_representationCover) {
        detachBrowser(*m_representationCover);
        m_representationCover.reset();
    }
    m_webView->setPermitsCanvasFocus(false);
    ++m_renderGeneration;
    cancelPendingWork();

    detachBrowser(*m_webView);
    // The editor bridge lets go of the web view, which may soon belong to another view.
    m_designEditorBridge->attach(nullptr);
    // The next owner may show a page of anyone: it gets no project files
    // until it names its own project.
    m_webView->setAssetRepositoryRoot(std::nullopt);
    // Cached HTML is left loaded; a runtime page is cleared.
    if (!m_presentation.showsCachedHTML()) m_webView->clearForReuse();
    // Takes the web view out of this widget before the caller can place it elsewhere.
    m_surface.showBrowsers(nullptr, nullptr);
    m_webView->setVisible(false);
    // The clean-up above still applies, but the caller gets nothing to pool.
    if (m_needsProcessOfItsOwn) return nullptr;
    return m_webView;
}

// Shared by release and by leaving the canvas. A new delayed task belongs in this list too, or it
// could fire after either.
void PreviewFrameViewCore::cancelPendingWork() {
    m_snapshotTask.cancel();
    m_failureSettleTask.cancel();
    m_thumbnailTimeoutTask.cancel();
    m_liveHandoffTask.cancel();
    m_sizingTask.cancel();
    m_navigationStallTask.cancel();
}

// Only the pending tasks stop; the web view and the presentation stay as they are.
void PreviewFrameViewCore::didLeaveSuperview() {
    cancelPendingWork();
}

// Compares each flag with the copy kept here, so being told twice of the same value does nothing.
// The copy is updated before the handler runs: the handler sees the new value, and a nested
// notification for it returns at once.
void PreviewFrameViewCore::flagDidChange(FrameViewFlag flag) {
    switch (flag) {
    case FrameViewFlag::isSelected:
        if (m_view.isSelected() == m_isSelected) return;
        m_isSelected = m_view.isSelected();
        isSelectedDidChange();
        return;
    case FrameViewFlag::commentMode:
        if (m_view.commentMode() == m_commentMode) return;
        m_commentMode = m_view.commentMode();
        // The design editor is active only on a selected frame outside comment mode. An unselected
        // frame needs no change here.
        if (m_isSelected) m_designEditorBridge->setActive(!m_commentMode, m_view.zoomScale);
        m_surface.chromeDidChange();
        return;
    case FrameViewFlag::isLayerHovered:
        // Only the ring changes, which the widget redraws itself.
        return;
    case FrameViewFlag::isPlaying:
        if (m_view.isPlaying() == m_isPlaying) return;
        m_isPlaying = m_view.isPlaying();
        isPlayingDidChange();
        return;
    case FrameViewFlag::capturesThumbnail:
        if (m_view.capturesThumbnail() == m_capturesThumbnail) return;
        m_capturesThumbnail = m_view.capturesThumbnail();
        capturesThumbnailDidChange(m_capturesThumbnail);
        return;
    case FrameViewFlag::isSnapshotWorker:
        if (m_view.isSnapshotWorker() == m_isSnapshotWorker) return;
        m_isSnapshotWorker = m_view.isSnapshotWorker();
        snapshotWorkerDidChange(m_isSnapshotWorker);
        return;
    case FrameViewFlag::staticPreviewRequested:
        if (m_view.staticPreviewRequested() == m_staticPreviewRequested) return;
        m_staticPreviewRequested = m_view.staticPreviewRequested();
        staticPreviewRequestDidChange(m_staticPreviewRequested);
        return;
    case FrameViewFlag::snapshotPixelLimit:
        // Read by the next snapshot.
        return;
    }
}

// Collects the inputs and leaves the decision to permitsCanvasFocus. The result is stored in the
// web view and does not follow later changes, so call this again whenever an input changes or the
// web view is replaced.
void PreviewFrameViewCore::updateNativeFocusPolicy() {
    PreviewFocusState state;
    state.suspended = m_isPreviewSuspended;
    state.showsCachedHTML = m_presentation.showsCachedHTML();
    state.allowsStaticAuthoring = m_allowsStaticAuthoring;
    state.playing = m_isPlaying;
    state.allowsEditingFocus = m_allowsEditingFocus;
    state.editingText = m_designEditorBridge->editingText;
    state.snapshotWorker = m_isSnapshotWorker;
    m_webView->setPermitsCanvasFocus(permitsCanvasFocus(state));
}

} // namespace morvex
