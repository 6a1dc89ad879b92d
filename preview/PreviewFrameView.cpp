#include "preview/PreviewFrameView.h"

#include "platform/Logger.h"
#include "preview/ArtboardScaleHost.h"
#include "preview/FrameCommentPins.h"
#include "preview/GtkDesignEditorDesktop.h"
#include "preview/PreviewBrowserView.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewFrameViewParts.h"
#include "preview/PreviewNoticeView.h"
#include "preview/PreviewProcessGroup.h"
#include "preview/PreviewSnapshotImages.h"

#include <gdkmm/clipboard.h>
#include <gtkmm/native.h>
#include <gtkmm/popovermenu.h>

namespace morvex {
namespace {

GtkWidget* widgetOf(const std::shared_ptr<PreviewBrowser>& browser) {
    auto* view = dynamic_cast<PreviewBrowserView*>(browser.get());
    return view ? view->widget() : nullptr;
}

} // namespace

PreviewFrameView::PreviewFrameView(const FrameViewSetup& setup, MainQueue& queue,
                                   std::shared_ptr<PreviewProcessGroup> processGroup)
    : Glib::ObjectBase("MorvexPreviewFrameView"), CanvasFrameView(setup.item.id), m_queue(queue),
      // A capture's page runs in a process of its own: a story that never
      // stops rendering (one setting its state after every render) holds
      // that process's main thread, and in the document's shared process it
      // would hold every other preview's loads and captures with it. The
      // process ends with the capture, as a group's does with its last view.
      m_processGroup(setup.snapshotWorker &&
                             PreviewProcessGroup::ownContextsAlive() < PreviewProcessGroup::kMostOwnContexts
                         ? std::make_shared<PreviewProcessGroup>(PreviewProcessGroup::Context::ownContext)
                         : std::move(processGroup)) {
    // The view's own starting values, before the canvas assigns its own.
    setSnapshotPixelLimit(1200);
    setSnapshotWorker(setup.snapshotWorker);
    setStaticPreviewRequested(setup.staticHTML.has_value());
    logicalSize = {setup.item.width, setup.item.height};
    buildChrome();
    m_commentPins = std::make_unique<FrameCommentPins>(*this, *this, *m_hitLayer);
    installInput();
    property_parent().signal_changed().connect([this] {
        if (!get_parent() && m_core) m_core->didLeaveSuperview();
    });
    // Last: the core's first load already shows its page in this widget.
    m_core = PreviewFrameViewCore::create(*this, *this, queue, setup);
    m_core->designEditorBridge().setDesktop(std::make_shared<GtkDesignEditorDesktop>(queue));
    m_commentPins->setCore(m_core.get());
    updateChrome();
}

PreviewFrameView::~PreviewFrameView() {
    // The web views leave the tree first: they may live on in a pool.
    m_scaleHost->setBrowsers(nullptr, nullptr);
    m_commentPins.reset();
    m_core.reset();
    m_page.reset();
    m_representationCover.reset();
    if (m_menu) m_menu->unparent();
    if (m_notice) m_notice->unparent();
    m_scaleHost->unparent();
    while (Gtk::Widget* child = get_first_child())
        child->unparent();
}

GtkWidget* PreviewFrameView::webViewWidget() const {
    return widgetOf(m_core->webView());
}

bool PreviewFrameView::isMovingOrResizing() const {
    return m_core && m_core->isMovingOrResizing();
}

void PreviewFrameView::cancelMoveGesture() {
    if (m_core) m_core->cancelMoveGesture();
}

bool PreviewFrameView::ownsInteraction() const {
    return (m_core && m_core->ownsInteraction()) || m_commentPins->isComposing();
}

void PreviewFrameView::updateComments(const std::vector<CanvasComment>& comments) {
    m_commentPins->updateComments(comments);
}

void PreviewFrameView::layoutCommentOverlays() {
    queue_allocate();
}

void PreviewFrameView::raiseCommentOverlays() {
    m_commentPins->raise();
}

void PreviewFrameView::layoutCommentPeek() {
    // Only a peek or composer is kept inside the canvas, wherever the frame lies.
    if (m_commentPins->placesAgainstCanvas()) queue_allocate();
}

void PreviewFrameView::beginEditing(const Uuid& commentID) {
    m_commentPins->beginEditing(commentID);
}

DesignEditorBridge* PreviewFrameView::designEditorBridge() {
    return m_core ? &m_core->designEditorBridge() : nullptr;
}

void PreviewFrameView::prepareRetry() {
    m_core->prepareRetry();
}
void PreviewFrameView::clearSnapshot() {
    m_core->clearSnapshot();
}

void PreviewFrameView::update(const FrameViewUpdate& update) {
    m_core->update(update);
}

std::shared_ptr<PooledWebView> PreviewFrameView::releaseWebViewForReuse() {
    return m_core->releaseWebViewForReuse();
}

void PreviewFrameView::setPreviewSuspended(bool suspended, std::shared_ptr<const StillImage> image) {
    m_core->setPreviewSuspended(suspended, std::move(image));
}

void PreviewFrameView::showLoadingPreview(std::shared_ptr<const StillImage> image) {
    m_core->showLoadingPreview(std::move(image));
}

void PreviewFrameView::configureSnapshotCache(const Uuid& documentID) {
    m_core->configureSnapshotCache(documentID);
}

void PreviewFrameView::applyWebViewZoom() {
    if (m_core) m_core->applyWebViewZoom();
}

void PreviewFrameView::flagDidChange(FrameViewFlag flag) {
    // The first flags are assigned while the view is being built.
    if (m_core) m_core->flagDidChange(flag);
    if (flag == FrameViewFlag::commentMode && m_commentPins) m_commentPins->commentModeChanged(commentMode());
    if (flag == FrameViewFlag::isLayerHovered && m_contentClip) m_contentClip->queue_draw();
}

void PreviewFrameView::frameDidChange() {
    // Called for many views per camera step: the C call skips the wrapper lookup.
    if (GtkWidget* parent = gtk_widget_get_parent(gobj())) gtk_widget_queue_allocate(parent);
}

void PreviewFrameView::hiddenDidChange() {
    set_visible(!isHidden());
}

std::shared_ptr<PreviewBrowser> PreviewFrameView::makeBrowser(const PreviewBrowserSettings& settings) {
    // From then on the view's pages run apart, whatever the most processes
    // of their own: only pages found in a held process ask for it.
    if (settings.processOfItsOwn &&
        !(m_processGroup && m_processGroup->ownContext() && m_processGroup->livingViewCount() == 0))
        m_processGroup = std::make_shared<PreviewProcessGroup>(PreviewProcessGroup::Context::ownContext);
    return std::make_shared<PreviewBrowserView>(settings, m_processGroup);
}

std::shared_ptr<PreviewDataStore> PreviewFrameView::makeDataStore() {
    return std::make_shared<EphemeralDataStore>();
}

void PreviewFrameView::showBrowsers(const std::shared_ptr<PreviewBrowser>& page,
                                    const std::shared_ptr<PreviewBrowser>& representationCover) {
    m_scaleHost->setBrowsers(widgetOf(page), widgetOf(representationCover));
    // Held while shown, so a web view never leaves the tree by dying in it.
    m_page = page;
    m_representationCover = representationCover;
}

void PreviewFrameView::showCovers(const PreviewCovers& covers) {
    m_scaleHost->loadingCover().set_visible(covers.loadingCoverVisible);
    m_scaleHost->snapshotView().setImage(covers.snapshotImage);
    m_scaleHost->snapshotView().set_visible(covers.snapshotVisible);
    if (!covers.notice) {
        if (m_notice) m_notice->set_visible(false);
        return;
    }
    if (!m_notice) {
        m_notice = std::make_unique<PreviewNoticeView>();
        m_notice->set_parent(*m_contentClip);
        // The card is the view's own: it never outlives it. The core may still be in the making.
        m_notice->retry = [this] {
            if (m_core) m_core->previewRecovery();
        };
        m_notice->help = [this] {
            if (m_core) m_core->previewHelp();
        };
    }
    if (!m_notice->get_visible() || !(m_notice->notice() == *covers.notice) ||
        m_notice->hasSnapshot() != covers.noticeHasSnapshot)
        m_notice->show(*covers.notice, covers.noticeHasSnapshot);
    m_notice->set_visible(true);
    layoutNotice();
}

void PreviewFrameView::showBackgroundPreview(const std::optional<std::shared_ptr<const StillImage>>& image) {
    CompositorImageView& background = m_scaleHost->backgroundPreview();
    background.setImage(image ? *image : nullptr);
    background.set_visible(image.has_value());
}

void PreviewFrameView::showScaleHost(const ScaleHostGeometry& geometry) {
    m_scaleHost->setGeometry(geometry);
    m_contentClip->queue_allocate();
}

void PreviewFrameView::chromeDidChange() {
    updateChrome();
}

std::optional<double> PreviewFrameView::windowBackingScale() const {
    if (!get_native()) return std::nullopt;
    return static_cast<double>(get_scale_factor());
}

bool PreviewFrameView::copyToClipboard(const std::string& text) {
    get_clipboard()->set_text(text);
    return true;
}

void PreviewFrameView::openExternally(const std::string& url) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        logInfo("ArtboardWebView", std::string("could not open a link in the browser: ") + error->message);
        g_clear_error(&error);
    }
}

void PreviewFrameView::focusCanvas() {
    Gtk::Widget* canvas = get_parent();
    if (canvas && canvas->get_focusable() && !canvas->has_focus()) canvas->grab_focus();
}

std::shared_ptr<const StillImage> PreviewFrameView::loadSnapshot(const std::filesystem::path& file,
                                                                 int maximumPixels) {
    return PreviewSnapshotImages::load(file, maximumPixels);
}

void PreviewFrameView::saveSnapshotInBackground(std::shared_ptr<const StillImage> image,
                                                const std::filesystem::path& file) {
    PreviewSnapshotImages::saveInBackground(image, file);
}

std::function<std::shared_ptr<CanvasFrameView>(const FrameViewSetup&)>
previewFrameViewFactory(MainQueue& queue, std::shared_ptr<PreviewProcessGroup> processGroup) {
    if (!processGroup) processGroup = std::make_shared<PreviewProcessGroup>();
    return [&queue, processGroup](const FrameViewSetup& setup) {
        return std::make_shared<PreviewFrameView>(setup, queue, processGroup);
    };
}

FramePresentation PreviewFrameView::presentation() const {
    const PreviewPresentation& shown = m_core->presentation();
    FramePresentation::Phase phase = shown.isRetired() ? FramePresentation::Phase::retired
                                     : shown.isReady() ? FramePresentation::Phase::ready
                                                       : FramePresentation::Phase::loading;
    return {phase, shown.showsCachedHTML() ? FramePresentation::Surface::cachedHTML
                                           : FramePresentation::Surface::runtime};
}

void PreviewFrameView::captureBackgroundPreview(std::function<void(std::shared_ptr<const StillImage>)> done) {
    m_core->captureBackgroundPreview(std::move(done));
}

FrameViewResourceState PreviewFrameView::resourceState() const {
    FrameViewResourceState state;
    state.previewSuspended = m_core->isPreviewSuspended();
    state.livePreviewEnabled = m_core->livePreviewEnabled();
    state.loadingCovered = m_core->isLoadingPresentationCovered();
    // The page is laid out at the item's size; zoom only scales what is drawn.
    if (m_core->webView()) state.editorWebViewSize = logicalSize;
    return state;
}

void PreviewFrameView::activateFromThumbnail(CanvasPoint point) {
    // The still's press arrives in the canvas view's coordinates (y up); the
    // core takes the frame's own (origin top-left, y down).
    PreviewFrameViewCore::Pointer pointer;
    pointer.point = {point.x - frame().x, frame().y + frame().height - point.y};
    pointer.windowLocation = point;
    m_core->activateFromThumbnail(pointer);
}

std::vector<FrameMenuEntry> PreviewFrameView::artboardMenu() {
    return m_core->artboardMenu();
}

void PreviewFrameView::performMenuAction(FrameMenuAction action) {
    m_core->perform(action);
}

std::optional<CanvasPoint> PreviewFrameView::commentPointAt(CanvasPoint viewPoint) const {
    return m_commentPins->commentPointAt({viewPoint.x - frame().x, frame().y + frame().height - viewPoint.y});
}

void PreviewFrameView::commentElementAt(CanvasPoint point,
                                        std::function<void(std::optional<CanvasComment::Element>)> done) {
    m_commentPins->commentElementAt(point, std::move(done));
}

} // namespace morvex
