#include "canvas/CanvasView.h"

#include "canvas/CanvasOverlayView.h"
#include "canvas/CanvasThumbnailView.h"
#include "canvas/CanvasViewCore.h"
#include "canvas/CanvasViewport.h"
#include "canvas/CommentCursor.h"
#include "canvas/FrameCardView.h"
#include "canvas/FrameClockDisplayLink.h"
#include "canvas/PanPictures.h"
#include "canvas/RemoteCursorOverlay.h"
#include "canvas/StillAccessibility.h"
#include "canvas/StoryControlsCache.h"
#include "canvas/WholeStillNodes.h"
#include "document/CanvasModel.h"
#include "preview/PreviewFrameView.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewPageQueries.h"
#include "preview/PreviewSnapshotImages.h"
#include "preview/PreviewSnapshotStore.h"
#include "preview/SpilledStillStore.h"
#include "preview/StoryDesignCapture.h"

#include <algorithm>
#include <gtkmm/messagedialog.h>
#include <gtkmm/native.h>
#include <gtkmm/popovermenu.h>

namespace morvex {
namespace {

Gtk::Widget* widgetOf(const CanvasSubview& view) {
    return dynamic_cast<Gtk::Widget*>(const_cast<CanvasSubview*>(&view));
}

CanvasThumbnailView* thumbnailOf(CanvasSubview& view) {
    return dynamic_cast<CanvasThumbnailView*>(&view);
}

// Only a live preview has a page to ask; a card or a still has none yet.
void readStoryControlsFromLivePage(CanvasFrameView& view, const std::string& storyID,
                                   std::function<void(Result<nlohmann::json>)> done) {
    auto* preview = dynamic_cast<PreviewFrameView*>(&view);
    if (!preview) return done(fail("The preview is not live yet.", StoryControlsReader::kNotMountedCode));
    // The view keeps what its page answered until the page reloads. `done`
    // holds the view alive until it is called.
    PreviewPageQueries::readStoryControls(
        preview->core(), storyID, [&view, done = std::move(done)](Result<nlohmann::json> payload) {
            if (payload) view.cachedStoryControlMetadata = StoryControlMetadata::fromPayload(*payload);
            done(std::move(payload));
        });
}

void captureDesignFromLivePage(MainQueue& queue, const CanvasModel& model, CanvasFrameView& view,
                               std::function<void(Result<std::string>)> done) {
    auto* preview = dynamic_cast<PreviewFrameView*>(&view);
    if (!preview) return done(fail("The preview is not live yet.", "notMounted"));
    // The page's files resolve against the project the document is connected to, if any.
    std::optional<std::filesystem::path> root, storybookRoot;
    if (auto workspace = model.workspace()) {
        root = std::filesystem::path(workspace->repositoryRoot);
        storybookRoot = *root / workspace->storybookRelativePath;
    }
    StoryDesignCapture::capture(preview->core().shared_from_this(), queue, std::move(root),
                                std::move(storybookRoot), std::move(done));
}

} // namespace

CanvasView::CanvasView(CanvasModel& model, MainQueue& queue)
    : Glib::ObjectBase("MorvexCanvasView"), m_queue(queue),
      m_commentsPanel(std::make_unique<CanvasOverlayView>()),
      m_frameViewFactory([](const FrameViewSetup& setup) { return std::make_shared<FrameCardView>(setup); }) {
    set_overflow(Gtk::Overflow::HIDDEN);
    set_hexpand(true);
    set_vexpand(true);
    set_focusable(true);
    m_commentsPanel->set_parent(*this);
    m_subviews.pushBack(m_commentsPanel.get(), true);
    m_stillAccessibility = std::make_unique<StillAccessibility>(*this);
    m_panPictures = std::make_unique<PanPictures>(queue, [this] { queue_draw(); });
    m_wholeStillNodes = std::make_unique<WholeStillNodes>();
    installInputControllers();
    installStoryDropTarget();
    // Last: the core's first pass already uses the widget as its surface.
    m_core = CanvasViewCore::create(model, queue, *this, hooks);
    m_core->onCursorChange = [this](std::string_view name) { showCanvasCursor(*this, name); };
    m_core->setStoryDesignPageCapture(
        [&queue, &model](CanvasFrameView& view, std::function<void(Result<std::string>)> done) {
            captureDesignFromLivePage(queue, model, view, std::move(done));
        });
    installVoiceComments(queue);
}

CanvasView::~CanvasView() {
    detachFromWindow();
    if (m_scrollTick) remove_tick_callback(m_scrollTick);
    // An open menu holds the pointer until it is closed.
    if (m_stillMenu) m_stillMenu->popdown();
    // Stills the core keeps a moment longer must not ask a view that is gone to redraw.
    for (auto* view : m_subviews)
        if (auto* still = thumbnailOf(*view)) {
            still->onDisplayChange = nullptr;
            still->onFrameChange = nullptr;
        }
    m_subviews.clear();
    m_stills.clear();
    m_stillPlaces.clear();
    m_stillAccessibility->clear();
    // The item views are unparented before the core lets them go.
    while (auto* child = get_first_child())
        child->unparent();
    m_allocatedFrames.clear();
    m_core->onCommentModeExit = nullptr;
    m_voiceComments.reset();
    m_core.reset();
}

void CanvasView::fitAll() {
    m_core->fitAll();
}

void CanvasView::setApplicationActive(bool active, std::chrono::milliseconds gracePeriod) {
    m_core->setApplicationActive(active, gracePeriod);
}

void CanvasView::setDocumentPresented(bool presented) {
    m_core->setDocumentPresented(presented);
}

std::set<Uuid> CanvasView::selectedNodeIDs() const {
    return m_core->selectedNodeIDs();
}
ViewportInsets CanvasView::viewportInsets() const {
    return m_core->viewportInsets();
}
void CanvasView::setViewportInsets(ViewportInsets insets) {
    m_core->setViewportInsets(insets);
}
void CanvasView::updateCommentsPanelFrame() {
    m_commentsPanel->setFrame(m_core->commentsPanelFrame());
}
ApplicationActivity CanvasView::applicationActivity() const {
    return m_core->applicationActivity();
}
void CanvasView::select(const std::optional<Uuid>& id, bool focusCanvas) {
    m_core->select(id, focusCanvas);
}
void CanvasView::setCanvasSelection(const std::set<Uuid>& ids) {
    m_core->setCanvasSelection(ids);
}
void CanvasView::selectFrame(const Uuid& id) {
    m_core->selectFrame(id);
}
void CanvasView::hoverLayerFromSidebar(const std::optional<Uuid>& itemID,
                                       const std::optional<std::string>& layerID) {
    m_core->hoverLayerFromSidebar(itemID, layerID);
}
bool CanvasView::moveLayerFromSidebar(const std::string& layerID, const Uuid& source, const Uuid& target) {
    return m_core->moveLayerFromSidebar(layerID, source, target);
}
void CanvasView::acceptEditorTool(std::string_view tool) {
    m_core->acceptEditorTool(tool);
}
void CanvasView::setTool(CanvasTool tool) {
    m_core->setTool(tool);
}
void CanvasView::revealItems(const std::vector<Uuid>& ids, double leftInset, double rightInset) {
    m_core->revealItems(ids, leftInset, rightInset);
}
std::optional<CanvasPoint> CanvasView::visibleCenter() const {
    if (get_width() <= 0 || get_height() <= 0) return std::nullopt;
    return m_core->camera().toWorld({get_width() / 2.0, get_height() / 2.0});
}

void CanvasView::reload() {
    m_core->reload();
}
void CanvasView::refreshPreviewNotices() {
    m_core->refreshPreviewNotices();
}
void CanvasView::scheduleThumbnailReconcile() {
    m_core->scheduleThumbnailReconcile();
}
void CanvasView::reloadLiveStoryPreviews(const std::optional<std::set<std::string>>& matchingStoryIDs,
                                         const std::optional<std::set<Uuid>>& matchingItemIDs) {
    m_core->reloadLiveStoryPreviews(matchingStoryIDs, matchingItemIDs);
}
void CanvasView::retryItemPreview(const Uuid& itemID) {
    m_core->retryItemPreview(itemID);
}
void CanvasView::setDesignPagePending(bool pending, const Uuid& itemID) {
    m_core->setDesignPagePending(pending, itemID);
}
void CanvasView::clearPreviewSnapshot(const Uuid& itemID) {
    m_core->clearPreviewSnapshot(itemID);
}
void CanvasView::captureStoryDesign(const Uuid& itemID, std::function<void(Result<std::string>)> done) {
    m_core->captureStoryDesign(itemID, std::move(done));
}
void CanvasView::sendDesignEditorCommand(const Uuid& itemID, std::string_view action,
                                         const StringMap& values) {
    m_core->sendDesignEditorCommand(itemID, action, values);
}
void CanvasView::restoreDesignHistory(const Uuid& itemID, const DesignHistoryState& state) {
    m_core->restoreDesignHistory(itemID, state);
}

StoryControlsReader* CanvasView::storyControlsReader() {
    m_core->setStoryControlsPageReader(readStoryControlsFromLivePage);
    return &m_core->storyControlsCache();
}

void CanvasView::setInspectorRowWarmer(InspectorRowWarmer* warmer) {
    m_core->setInspectorRowWarmer(warmer);
}

bool CanvasView::focusComment(const Uuid& commentID) {
    return m_core->focusComment(commentID);
}

void CanvasView::editCommentInline(const Uuid& commentID) {
    m_core->editCommentInline(commentID);
}

CanvasSize CanvasView::boundsSize() const {
    return {static_cast<double>(get_width()), static_cast<double>(get_height())};
}

std::optional<double> CanvasView::windowBackingScale() const {
    if (!m_window) return std::nullopt;
    return static_cast<double>(get_scale_factor());
}

std::shared_ptr<CanvasFrameView> CanvasView::makeFrameView(const FrameViewSetup& setup) {
    return m_frameViewFactory(setup);
}

std::shared_ptr<CanvasStillView> CanvasView::makeStillView(const CanvasNode&) {
    // The core gives it the item's title, icons and frame.
    return std::make_shared<CanvasThumbnailView>();
}

void CanvasView::loadLastGoodSnapshots(
    const Uuid& documentID, std::vector<StoredPictureRequest> requests,
    std::function<void(const Uuid& itemID, std::shared_ptr<const StillImage>)> found) {
    PreviewSnapshotImages::loadManyInBackground(PreviewSnapshotStore::documentFolder(documentID),
                                                std::move(requests), std::move(found));
}

int CanvasView::lastGoodSnapshotPixelDimension(const Uuid& documentID, const Uuid& itemID,
                                               std::uint64_t fingerprint) const {
    // Pictures are replaced as items are captured again: a size older than
    // this is read again, while the last one answers meanwhile.
    constexpr auto kFreshFor = std::chrono::seconds(5);
    auto snapshot = PreviewSnapshotStore::url(documentID, itemID, fingerprint);
    auto now = std::chrono::steady_clock::now();
    StoredPixelDimension& known = (*m_storedPixelDimensions)[itemID];
    // The item holds something else now (or the canvas another document):
    // what was read was of a picture no longer asked for.
    if (known.snapshot != snapshot) known = {snapshot, 0, {}, false};
    if (known.reading ||
        (known.readAt != std::chrono::steady_clock::time_point{} && now - known.readAt < kFreshFor))
        return known.pixels;
    known.reading = true;
    std::weak_ptr<StoredPixelDimensions> sizes = m_storedPixelDimensions;
    std::weak_ptr<CanvasViewCore> core = m_core;
    PreviewSnapshotImages::pixelDimensionInBackground(snapshot, [sizes, core, snapshot, itemID](int pixels) {
        auto all = sizes.lock();
        if (!all) return;
        auto entry = all->find(itemID);
        if (entry == all->end() || entry->second.snapshot != snapshot) return;
        bool changed = entry->second.pixels != pixels;
        entry->second = {snapshot, pixels, std::chrono::steady_clock::now(), false};
        // The canvas looks at its stills again only for news, so a picture
        // no sharper than the one shown is not read over and over.
        if (auto canvas = core.lock(); canvas && changed) canvas->scheduleComponentDetailRefresh(false);
    });
    return known.pixels;
}

void CanvasView::forgetStoredPictureSize(const std::optional<Uuid>& itemID) {
    if (itemID)
        m_storedPixelDimensions->erase(*itemID);
    else
        m_storedPixelDimensions->clear();
}

void CanvasView::spillStill(const Uuid& itemID, const std::shared_ptr<const StillImage>& image,
                            std::function<void(bool)> done) {
    if (!m_spilledStillsTried) {
        m_spilledStillsTried = true;
        m_spilledStills = SpilledStillStore::create(m_queue, SpilledStillStore::defaultRoot());
    }
    auto bitmap = PreviewSnapshotImages::bitmapOf(image);
    if (!m_spilledStills || !bitmap) return done(false);
    m_spilledStills->write(itemID, std::move(*bitmap), std::move(done));
}

void CanvasView::restoreSpilledStill(const Uuid& itemID, int maximumPixels,
                                     std::function<void(std::shared_ptr<const StillImage>)> done) {
    if (!m_spilledStills) return done(nullptr);
    m_spilledStills->read(itemID, maximumPixels,
                          [done = std::move(done)](std::optional<SnapshotBitmap> bitmap) {
                              done(bitmap ? PreviewSnapshotImages::imageOf(*bitmap) : nullptr);
                          });
}

void CanvasView::forgetSpilledStill(const std::optional<Uuid>& itemID) {
    if (m_spilledStills) m_spilledStills->remove(itemID);
}

CanvasSubview& CanvasView::floatingComments() {
    return *m_commentsPanel;
}

std::vector<CanvasSubview*> CanvasView::subviews() const {
    return m_subviews.views();
}

bool CanvasView::containsSubview(const CanvasSubview& view) const {
    if (m_stills.contains(&view)) return true;
    auto* widget = widgetOf(view);
    // Asked for every item on every pass: the C call skips the wrapper lookup.
    return widget && gtk_widget_get_parent(widget->gobj()) == gobj();
}

void CanvasView::insertSubview(CanvasSubview& view, CanvasSubview& sibling) {
    if (&view == &sibling) return;
    placeSubview(view, [&](bool widget) { m_subviews.insertBelow(&view, widget, &sibling); });
}

void CanvasView::insertSubviewAbove(CanvasSubview& view, CanvasSubview& below) {
    if (&view == &below) return;
    placeSubview(view, [&](bool widget) { m_subviews.insertAbove(&view, widget, &below); });
}

void CanvasView::placeSubview(CanvasSubview& view, const std::function<void(bool widget)>& insert) {
    auto* widget = widgetOf(view);
    auto* still = widget ? nullptr : thumbnailOf(view);
    if (!widget && !still) return;
    bool present = containsSubview(view);
    insert(widget != nullptr);
    if (widget) {
        if (widget->get_parent() && widget->get_parent() != this) widget->unparent();
        // Among GTK's children the widget goes below the next widget above it.
        CanvasSubview* above = m_subviews.widgetAbove(&view);
        gtk_widget_insert_before(widget->gobj(), gobj(), above ? widgetOf(*above)->gobj() : nullptr);
        queue_allocate();
        return;
    }
    if (!present) {
        m_stills.insert(still);
        still->onDisplayChange = [this, still](const CanvasRect& area) {
            stillDidChange(area);
            m_stillAccessibility->stillChanged(*still);
        };
        m_stillPlaces.place(still, still->frame());
        still->onFrameChange = [this, still] { m_stillPlaces.place(still, still->frame()); };
    }
    stillDidChange(still->frame());
}

void CanvasView::removeSubview(CanvasSubview& view) {
    if (!containsSubview(view)) return;
    m_subviews.erase(&view);
    detachSubview(view);
}

void CanvasView::removeSubviews(const std::vector<CanvasSubview*>& views) {
    // A document's thousands of stills leave in one walk of the children
    // rather than a walk each, which grew with the square of their number.
    std::vector<CanvasSubview*> leaving;
    leaving.reserve(views.size());
    for (auto* view : views)
        if (containsSubview(*view)) leaving.push_back(view);
    if (leaving.empty()) return;
    std::sort(leaving.begin(), leaving.end());
    leaving.erase(std::unique(leaving.begin(), leaving.end()), leaving.end());
    m_subviews.eraseMany(leaving);
    for (auto* view : leaving)
        detachSubview(*view);
}

void CanvasView::detachSubview(CanvasSubview& view) {
    // Stills, most of the children, are known by their set: only the few
    // widgets need a cast.
    if (m_stills.erase(&view)) {
        auto& still = static_cast<CanvasThumbnailView&>(view);
        m_stillAccessibility->forget(still);
        still.onDisplayChange = nullptr;
        still.onFrameChange = nullptr;
        m_stillPlaces.remove(&still);
        stillDidChange(still.frame());
        return;
    }
    if (auto* widget = widgetOf(view)) {
        m_allocatedFrames.erase(widget);
        m_panPictures->forget(widget->gobj());
        widget->unparent();
    }
}

void CanvasView::setSubviews(const std::vector<CanvasSubview*>& order) {
    // Children the order leaves out stay, below the ones it names.
    std::unordered_set<const CanvasSubview*> named;
    std::vector<CanvasSubview*> reordered;
    for (auto* view : order)
        if (containsSubview(*view) && named.insert(view).second) reordered.push_back(view);
    std::vector<CanvasSubview*> unnamed;
    for (auto* view : m_subviews)
        if (!named.contains(view)) unnamed.push_back(view);
    reordered.insert(reordered.begin(), unnamed.begin(), unnamed.end());
    m_subviews.assign(std::move(reordered));
    for (auto* view : m_subviews)
        if (auto* widget = widgetOf(*view)) gtk_widget_insert_before(widget->gobj(), gobj(), nullptr);
    queue_draw();
}

void CanvasView::stillDidChange(const CanvasRect& area) {
    CanvasRect visible{0, 0, static_cast<double>(get_width()), static_cast<double>(get_height())};
    if (intersects(area, visible)) queue_draw();
}

void CanvasView::setNeedsDisplay(const std::optional<CanvasRect>&) {
    // GTK redraws a widget whole; the area only says that something changed.
    queue_draw();
}

void CanvasView::setNeedsPlacement() {
    // A queued allocation lays the whole window out again, which on X11 asks
    // the server for the monitor's work area: round trips at every frame of
    // a pan, which moves only what the canvas holds. So a camera move places
    // the children at once, the canvas being laid out already: GTK draws
    // them where they are allocated, and the frame shows live views where it
    // shows the stills. Other changes wait for GTK's allocation, which takes
    // a run of them in one.
    bool cameraMoved = m_placedCamera && *m_placedCamera != m_core->camera();
    if (!cameraMoved || !get_mapped() || get_width() <= 0 || get_height() <= 0) {
        queue_allocate();
        return;
    }
    queue_draw();
    // A child's allocation that asks for another placement gets it once this one ends.
    m_placementPending = true;
    if (std::exchange(m_placing, true)) return;
    while (std::exchange(m_placementPending, false))
        placeChildren({0, 0, static_cast<double>(get_width()), static_cast<double>(get_height())});
    m_placing = false;
}

void CanvasView::focusCanvas() {
    if (m_window && !has_focus()) grab_focus();
}

std::optional<CanvasPoint> CanvasView::currentEventLocation() const {
    return m_pointer;
}

std::unique_ptr<DisplayLink> CanvasView::makeDisplayLink(DisplayTickHandler tick) {
    return FrameClockDisplayLink::attach(*this, std::move(tick));
}

} // namespace morvex
