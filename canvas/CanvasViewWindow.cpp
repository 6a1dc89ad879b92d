#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"

#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/native.h>
#include <gtkmm/window.h>

namespace morvex {

void CanvasView::root_vfunc() {
    Gtk::Widget::root_vfunc();
    // Also reached while the view is being built or torn down, without a core.
    if (m_core) attachToWindow();
}

void CanvasView::unroot_vfunc() {
    detachFromWindow();
    if (m_core) m_core->didMoveToWindow(false);
    Gtk::Widget::unroot_vfunc();
}

bool CanvasView::isShownInVisibleWindow() const {
    return m_window && m_window->get_visible() && m_core->isDocumentPresented();
}

void CanvasView::attachToWindow() {
    // Whatever a previous window had goes first, so a view never keeps two monitors.
    detachFromWindow();
    m_window = dynamic_cast<Gtk::Window*>(get_root());
    if (!m_window) return;
    m_windowMonitor = Gtk::EventControllerLegacy::create();
    m_windowMonitor->set_name(kWindowMonitorName);
    m_windowMonitor->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    m_windowMonitor->signal_event().connect(
        [this](const Glib::RefPtr<const Gdk::Event>& event) { return monitorEvent(event); }, false);
    m_window->add_controller(m_windowMonitor);
    // A canvas laid out alone has nothing to dim around it; its items play in place.
    m_core->setPlayPresenter(playHost() ? static_cast<CanvasPlayPresenter*>(this) : nullptr);
    // Ctrl's release may never arrive once the window loses the keyboard.
    m_windowActivity = m_window->property_is_active().signal_changed().connect([this] {
        if (!m_window->is_active()) m_voiceComments->windowChanged();
    });
    m_core->didMoveToWindow(true);
}

bool CanvasView::monitorEvent(const Glib::RefPtr<const Gdk::Event>& event) {
    auto type = event->get_event_type();
    bool navigation = type == Gdk::Event::Type::SCROLL || type == Gdk::Event::Type::TOUCHPAD_PINCH ||
                      type == Gdk::Event::Type::KEY_PRESS ||
                      (type == Gdk::Event::Type::BUTTON_PRESS && event->get_button() == 1);
    // Any press, wheel, pinch or key with the pointer over the canvas stops following a collaborator.
    if (navigation && m_pointer) noteManualNavigation();
    // Collaborators see the pointer wherever it moves in the window, and
    // nothing once it leaves the canvas.
    if (type == Gdk::Event::Type::MOTION_NOTIFY) m_core->pointerMoved(windowEventPoint(event));
    // Play keys reach the canvas even while the played page has the keyboard.
    if (type == Gdk::Event::Type::KEY_PRESS && m_core->playingItemID())
        return m_core->handlePlayShortcut(keyInputOf(event->get_keyval(), event->get_modifier_state()));
    // Escape leaves comment mode wherever the keyboard is in the window.
    if (type == Gdk::Event::Type::KEY_PRESS && event->get_keyval() == GDK_KEY_Escape &&
        m_core->commentMode()) {
        m_core->exitCommentMode();
        return true;
    }
    if (type == Gdk::Event::Type::KEY_PRESS || type == Gdk::Event::Type::KEY_RELEASE) voiceCommentKey(event);
    return false;
}

std::optional<CanvasPoint> CanvasView::windowEventPoint(const Glib::RefPtr<const Gdk::Event>& event) const {
    double x = 0, y = 0, surfaceX = 0, surfaceY = 0;
    auto* native = gtk_widget_get_native(const_cast<GtkWidget*>(gobj()));
    if (!native || !event->get_position(x, y)) return std::nullopt;
    gtk_native_get_surface_transform(native, &surfaceX, &surfaceY);
    graphene_point_t inNative =
        GRAPHENE_POINT_INIT(static_cast<float>(x - surfaceX), static_cast<float>(y - surfaceY));
    graphene_point_t inView;
    if (!gtk_widget_compute_point(GTK_WIDGET(native), const_cast<GtkWidget*>(gobj()), &inNative, &inView))
        return std::nullopt;
    if (inView.x < 0 || inView.y < 0 || inView.x >= get_width() || inView.y >= get_height())
        return std::nullopt;
    return viewPoint(inView.x, inView.y);
}

void CanvasView::detachFromWindow() {
    m_windowActivity.disconnect();
    if (m_voiceComments) m_voiceComments->windowChanged();
    if (m_window && m_windowMonitor) m_window->remove_controller(m_windowMonitor);
    m_windowMonitor.reset();
    m_window = nullptr;
    // A play overlay belongs to the window the canvas leaves.
    dismissPlay();
    if (m_core) m_core->setPlayPresenter(nullptr);
}

} // namespace morvex
