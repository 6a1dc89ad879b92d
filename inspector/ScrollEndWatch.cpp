#include "inspector/ScrollEndWatch.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/viewport.h>

namespace morvex {

namespace {

Gtk::ScrolledWindow* scrollerOf(Gtk::Widget& widget) {
    return dynamic_cast<Gtk::ScrolledWindow*>(widget.get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
}

} // namespace

ScrollEndWatch::ScrollEndWatch(Gtk::Widget& widget, std::function<void()> nearEnd)
    : m_widget(widget), m_nearEnd(std::move(nearEnd)) {
    m_mapped = m_widget.signal_map().connect([this] { follow(); });
}

ScrollEndWatch::~ScrollEndWatch() {
    m_mapped.disconnect();
    m_scrolled.disconnect();
    m_resized.disconnect();
}

void ScrollEndWatch::follow() {
    m_scrolled.disconnect();
    m_resized.disconnect();
    auto* scroller = scrollerOf(m_widget);
    if (!scroller) return;
    auto adjustment = scroller->get_vadjustment();
    m_scrolled = adjustment->signal_value_changed().connect([this] { check(); });
    // What the scroller holds grew or shrank, or its window was resized.
    m_resized = adjustment->signal_changed().connect([this] { check(); });
}

void ScrollEndWatch::check() {
    auto* scroller = scrollerOf(m_widget);
    Gtk::Widget* content = scroller ? scroller->get_child() : nullptr;
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(content)) content = viewport->get_child();
    double x = 0, top = 0;
    // Measured in what the scroller holds, which moves only at the next
    // layout after a scroll: the scroll itself is read from the adjustment.
    if (!content || !m_nearEnd || !m_widget.translate_coordinates(*content, 0, 0, x, top)) return;
    auto adjustment = scroller->get_vadjustment();
    double bottom = top + m_widget.get_height() - adjustment->get_value();
    if (bottom <= 2 * adjustment->get_page_size()) m_nearEnd();
}

} // namespace morvex
