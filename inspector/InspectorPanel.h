#pragma once

#include "inspector/SidebarPanel.h"

namespace morvex {

// An inspector column: a header over sections that stack flush, full width,
// from the top, scrolled by the panel; 11 px text unless a row sets its own.
class InspectorPanel : public SidebarPanel {
  public:
    explicit InspectorPanel(Gtk::Widget& header);

    Gtk::Box& sections() { return m_sections; }

  private:
    Gtk::Box m_sections{Gtk::Orientation::VERTICAL, 0};
};

} // namespace morvex
