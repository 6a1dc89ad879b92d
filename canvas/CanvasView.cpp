#include "canvas/CanvasView.h"

#include "canvas/CanvasOverlayView.h"
#include "canvas/CanvasViewCore.h"
#include "canvas/FrameCardView.h"

#include <gtkmm/native.h>

namespace morvex {
namespace {

Gtk::Widget* widgetOf(const CanvasSubview& view) {
    return dynamic_cast<Gtk::Widget*>(const_cast<CanvasSubview*>(&view));
}

} // namespace

CanvasView::CanvasView(CanvasModel& model, MainQueue& queue)
    : Glib::ObjectBase("MorvexCanvasView"), m_commentsPanel(std::make_unique<CanvasOverlayView>()),
      m_frameViewFactory([](const FrameViewSetup& setup) { return std::make_shared<FrameCardView>(setup); }) {
    set_overflow(Gtk::Overflow::HIDDEN);
    set_hexpand(true);
    set_vexpand(true);
    set_focusable(true);
    m_commentsPanel->set_parent(*this);
    installInputControllers();
    installStoryDropTarget();
    // Last: the core's first pass already uses the widget as its surface.
    m_core = CanvasViewCore::create(model, queue, *this, hooks);
}

CanvasView::~CanvasView() {
    detachFromWindow();
    // The item views are unparented before the core lets them go.
    while (auto* child = get_first_child())
        child->unparent();
    m_allocatedFrames.clear();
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
void CanvasView::acceptEditorTool(std::string_view tool) {
    m_core->acceptEditorTool(tool);
}
void CanvasView::revealItems(const std::vector<Uuid>& ids, double leftInset, double rightInset) {
    m_core->revealItems(ids, leftInset, rightInset);
}
void CanvasView::reload() {
    m_core->reload();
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
void CanvasView::sendDesignEditorCommand(const Uuid& itemID, std::string_view action,
                                         const StringMap& values) {
    m_core->sendDesignEditorCommand(itemID, action, values);
}
void CanvasView::restoreDesignHistory(const Uuid& itemID, const DesignHistoryState& state) {
    m_core->restoreDesignHistory(itemID, state);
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
    // Nothing asks for stills yet; the thumbnail view comes with the rendering budget.
    return nullptr;
}

CanvasSubview& CanvasView::floatingComments() {
    return *m_commentsPanel;
}

std::vector<CanvasSubview*> CanvasView::subviews() const {
    std::vector<CanvasSubview*> views;
    for (auto* child = get_first_child(); child; child = child->get_next_sibling())
        if (auto* view = dynamic_cast<CanvasSubview*>(const_cast<Gtk::Widget*>(child))) views.push_back(view);
    return views;
}

bool CanvasView::containsSubview(const CanvasSubview& view) const {
    auto* widget = widgetOf(view);
    // Asked for every item on every pass: the C call skips the wrapper lookup.
    return widget && gtk_widget_get_parent(widget->gobj()) == gobj();
}

void CanvasView::insertSubview(CanvasSubview& view, CanvasSubview& sibling) {
    auto* widget = widgetOf(view);
    auto* next = widgetOf(sibling);
    if (!widget || widget == next) return;
    if (widget->get_parent() && widget->get_parent() != this) widget->unparent();
    gtk_widget_insert_before(widget->gobj(), gobj(),
                             next && next->get_parent() == this ? next->gobj() : nullptr);
    queue_allocate();
}

void CanvasView::removeSubview(CanvasSubview& view) {
    auto* widget = widgetOf(view);
    if (!widget || widget->get_parent() != this) return;
    m_allocatedFrames.erase(widget);
    widget->unparent();
}

void CanvasView::setSubviews(const std::vector<CanvasSubview*>& order) {
    for (auto* view : order)
        if (auto* widget = widgetOf(*view); widget && widget->get_parent() == this)
            gtk_widget_insert_before(widget->gobj(), gobj(), nullptr);
    queue_draw();
}

void CanvasView::setNeedsDisplay(const std::optional<CanvasRect>&) {
    // GTK redraws a widget whole; the area only says that something changed.
    queue_draw();
}

void CanvasView::setNeedsPlacement() {
    queue_allocate();
}

void CanvasView::focusCanvas() {
    if (m_window && !has_focus()) grab_focus();
}

std::optional<CanvasPoint> CanvasView::currentEventLocation() const {
    return m_pointer;
}

} // namespace morvex
