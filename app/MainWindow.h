#pragma once

#include <gtkmm/applicationwindow.h>
#include <gtkmm/label.h>

namespace morvex {

// The document window. Until documents can be shown it says that none is open.
class MainWindow : public Gtk::ApplicationWindow {
  public:
    MainWindow();

  private:
    Gtk::Label m_placeholder;
};

} // namespace morvex
