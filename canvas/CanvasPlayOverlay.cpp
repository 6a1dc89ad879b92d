/*
 * Shows one frame view on a translucent layer over the canvas, with a vertical scroll offset kept
 * here. The wheel, the scroll bar and the view's own scroll callback all end in scrollVertically,
 * which bounds the offset and has placeView position the page and scroll bar again. Allocation has
 * to compute the layout first, since bounding and placing both read it. A press outside the page
 * and scroll bar schedules the dismissal.
 */
#include "canvas/CanvasPlayOverlay.h"

#include <cmath>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>

namespace morvex {

namespace {

// Throws std::bad_cast when the view is not also a widget, so constructing the overlay fails at
// once.
Gtk::Widget& widgetOfPlayView(CanvasFrameView& view) {
    return dynamic_cast<Gtk::Widget&>(view);
}

bool isInsidePlayChild(const Gtk::Widget* widget, const Gtk::Widget& ancestor) {
    for (; widget; widget = widget->get_parent())
        if (widget == &ancestor) return true;
    return false;
}

// GTK expects a widget to be measured before it is allocated, so both measurements are made and
// their results dropped. The size is rounded and kept from going negative, while the position
// keeps its fraction. The allocation takes ownership of the transform.
void allocatePlayChild(Gtk::Widget& child, double x, double y, double width, double height) {
    int minimum = 0, natural = 0, baseline = -1;
    child.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    child.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, baseline, baseline);
    graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    gtk_widget_allocate(child.gobj(), std::max(static_cast<int>(std::lround(width)), 0),
                        std::max(static_cast<int>(std::lround(height)), 0), -1,
                        gsk_transform_translate(nullptr, &origin));
}

} // namespace

// The widget reference is taken from m_view, so m_view must stay declared before m_viewWidget.
CanvasPlayOverlay::CanvasPlayOverlay(std::shared_ptr<CanvasFrameView> view, CanvasSize pageSize)
    : Glib::ObjectBase("MorvexCanvasPlayOverlay"), m_view(std::move(view)),
      m_viewWidget(widgetOfPlayView(*m_view)), m_pageSize(pageSize),
      m_adjustment(Gtk::Adjustment::create(0, 0, 0)), m_scrollbar(m_adjustment, Gtk::Orientation::VERTICAL) {
    set_name(kName);
    set_hexpand(true);
    set_vexpand(true);
    set_focusable(false);
    m_viewWidget.set_parent(*this);
    m_scrollbar.set_parent(*this);
    m_scrollbar.set_visible(false);
    // The adjustment holds an absolute position, so the difference from the current offset is
    // passed on: at 100, a drag to 130 scrolls by 30.
    m_adjustment->signal_value_changed().connect([this] {
        if (!m_syncingScrollbar) scrollVertically(m_adjustment->get_value() - m_top);
    });

    // Bubble phase: the page and the scroll bar take their own presses first.
    auto press = Gtk::GestureClick::create();
    // Button 0 makes the gesture react to every mouse button.
    press->set_button(0);
    // Captures a raw pointer because a RefPtr held in the gesture's own handler would keep the
    // gesture alive forever.
    press->signal_pressed().connect([this, gesture = press.get()](int, double x, double y) {
        if (onBackdrop(x, y)) gesture->set_state(Gtk::EventSequenceState::CLAIMED);
    });
    add_controller(press);
    // The wheel over the backdrop scrolls the page; nothing beneath moves.
    auto wheel = Gtk::EventControllerScroll::create();
    wheel->set_flags(Gtk::EventControllerScroll::Flags::VERTICAL);
    wheel->signal_scroll().connect(
        [this, controller = wheel.get()](double, double dy) {
            // A wheel reports steps, so two notches become 48 points; other devices already report
            // distances.
            bool steps = controller->get_unit() == Gdk::ScrollUnit::WHEEL;
            scrollVertically(steps ? dy * 24 : dy);
            return true;
        },
        false);
    add_controller(wheel);

    // The view is shared and may outlive this overlay, so the destructor must clear this callback.
    m_view->callbacks.onPresentationScroll = [this](double delta) { scrollVertically(delta); };
}

CanvasPlayOverlay::~CanvasPlayOverlay() {
    m_view->callbacks.onPresentationScroll = nullptr;
    // Children attached with set_parent must be detached before the parent widget is finalized.
    m_viewWidget.unparent();
    m_scrollbar.unparent();
}

bool CanvasPlayOverlay::onBackdrop(double x, double y) {
    // The pick returns the deepest widget, hence the walk up its ancestors. A null result also
    // counts as backdrop.
    Gtk::Widget* picked = pick(x, y, Gtk::PickFlags::DEFAULT);
    if (isInsidePlayChild(picked, m_viewWidget) || isInsidePlayChild(picked, m_scrollbar)) return false;
    // Ending play takes this overlay away; not while it is handling the
    // press. A timeout rather than an idle: busy web views can keep the loop
    // from ever being idle.
    Glib::signal_timeout().connect_once(
        [dismiss = onDismiss] {
            // Runs a copy of the callback, so it touches nothing of the overlay, which may be gone
            // by then.
            if (dismiss) dismiss();
        },
        0);
    return true;
}

void CanvasPlayOverlay::scrollVertically(double delta) {
    double top = scrolledPlayTop(m_top, delta, m_layout.stage.height, get_height());
    if (top == m_top) return;
    m_top = top;
    placeView();
}

Gtk::SizeRequestMode CanvasPlayOverlay::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void CanvasPlayOverlay::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                      int& naturalBaseline) const {
    // Covers whatever it is laid over and never asks for room.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void CanvasPlayOverlay::size_allocate_vfunc(int width, int height, int) {
    PlayWindowLayout layout = playWindowLayout(m_pageSize, {double(width), double(height)});
    // Skips the page's relayout when neither its size nor its zoom would change.
    if (m_view->logicalSize != layout.shown || m_view->zoomScale != 1) {
        // An overlay narrower than the page gives the page a narrower layout width.
        m_view->logicalSize = layout.shown;
        m_view->zoomScale = 1;
        m_view->applyWebViewZoom();
        m_view->setNeedsLayout();
    }
    m_layout = layout;
    // A zero delta moves nothing by itself but bounds the old offset by the new heights.
    m_top = scrolledPlayTop(m_top, 0, m_layout.stage.height, height);
    placeView();
}

void CanvasPlayOverlay::placeView() {
    allocatePlayChild(m_viewWidget, m_layout.origin.x, m_layout.origin.y - m_top, m_layout.shown.width,
                      m_layout.shown.height);
    double height = get_height();
    bool scrolls = m_layout.stage.height > height;
    // Configuring the adjustment can emit value-changed, which would call scrollVertically again
    // from within this placement; the flag blocks that.
    m_syncingScrollbar = true;
    // For an overlay 500 high, the visible page is 500 and a page step is 450, leaving some
    // overlap.
    m_adjustment->configure(m_top, 0, m_layout.stage.height, 24, height * 0.9, height);
    m_syncingScrollbar = false;
    // Must come before the measuring below, because GTK reports a hidden widget's size as zero.
    m_scrollbar.set_visible(scrolls);
    if (scrolls) {
        int minimum = 0, natural = 0, baseline = -1;
        m_scrollbar.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
        allocatePlayChild(m_scrollbar, get_width() - natural, 0, natural, height);
    }
    queue_draw();
}

void CanvasPlayOverlay::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0.f, 0.f, static_cast<float>(get_width()), static_cast<float>(get_height()));
    GdkRGBA backdrop{0, 0, 0, static_cast<float>(kBackdropAlpha)};
    gtk_snapshot_append_color(snapshot->gobj(), &backdrop, &bounds);
    // Children are drawn after the backdrop, and the scroll bar last so that it stays above the
    // page.
    snapshot_child(m_viewWidget, snapshot);
    if (m_scrollbar.get_visible()) snapshot_child(m_scrollbar, snapshot);
}

} // namespace morvex
