#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace morvex {

// What a window shows under its tab strip while a tab is in front: the tab's
// canvas, or the Home view on a Home tab. It moves between windows with its
// tab, keeping the canvas and its web views alive.
class DocumentPage : public Gtk::Box {
  public:
    explicit DocumentPage(Gtk::Widget& canvas);
    DocumentPage(const DocumentPage&) = delete;
    DocumentPage& operator=(const DocumentPage&) = delete;

    void setHome(bool home);

  private:
    Gtk::Widget& m_canvas;
    // FIXME: the Home view (locations, search, local and workspace files) once it exists.
    Gtk::Label m_home{"Home"};
};

} // namespace morvex
