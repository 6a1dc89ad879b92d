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
        [this](const Glib::RefPtr<const Gdk::Event>& event) {
            auto type = event->get_event_type();
            bool navigation = type == Gdk::Event::Type::SCROLL || type == Gdk::Event::Type::TOUCHPAD_PINCH ||
                              type == Gdk::Event::Type::KEY_PRESS ||
                              (type == Gdk::Event::Type::BUTTON_PRESS && event->get_button() == 1);
            // Any press, wheel, pinch or key with the pointer over the canvas stops following a collaborator.
            if (navigation && m_pointer) noteManualNavigation();
            // Play keys reach the canvas even while the played page has the keyboard.
            if (type == Gdk::Event::Type::KEY_PRESS && m_core->playingItemID())
                return m_core->handlePlayShortcut(
                    keyInputOf(event->get_keyval(), event->get_modifier_state()));
            // FIXME: hover, cursors and voice-comment modifiers arrive with keyboard input.
            return false;
        },
        false);
    m_window->add_controller(m_windowMonitor);
    // FIXME: comment mode and voice comments react to the window gaining and losing focus.
    m_windowActivity = m_window->property_is_active().signal_changed().connect([] {});
    m_core->didMoveToWindow(true);
}

void CanvasView::detachFromWindow() {
    m_windowActivity.disconnect();
    if (m_window && m_windowMonitor) m_window->remove_controller(m_windowMonitor);
    m_windowMonitor.reset();
    m_window = nullptr;
}

} // namespace morvex
