#pragma once

#include <functional>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

namespace morvex {

// Tells its owner whenever the end of a widget comes within a screen below
// what the scroller around it shows (scrolled, resized or grown), so that a
// long list makes its rows as they come near instead of all at once. It
// finds the scroller each time the widget is shown. Main thread only.
class ScrollEndWatch {
  public:
    ScrollEndWatch(Gtk::Widget& widget, std::function<void()> nearEnd);
    ~ScrollEndWatch();
    ScrollEndWatch(const ScrollEndWatch&) = delete;
    ScrollEndWatch& operator=(const ScrollEndWatch&) = delete;

  private:
    void follow();
    void check();

    Gtk::Widget& m_widget;
    std::function<void()> m_nearEnd;
    sigc::connection m_mapped;
    sigc::connection m_scrolled;
    sigc::connection m_resized;
};

} // namespace morvex
