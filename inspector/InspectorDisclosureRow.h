#pragma once

#include "inspector/InspectorDetailRow.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <optional>
#include <string>

namespace morvex {

// A detail row whose title line opens and shuts inline content below it. It
// always starts shut.
class InspectorDisclosureRow : public Gtk::Box {
  public:
    InspectorDisclosureRow(std::string title, std::optional<std::string> badge, bool showsDivider);

    // Shown under the title line while open.
    Gtk::Box& content() { return m_content; }
    bool isExpanded() const { return m_expanded; }
    Gtk::Button& button() { return m_button; }

  private:
    void update();

    bool m_expanded = false;
    InspectorDetailRow m_row;
    Gtk::Button m_button;
    Gtk::Box m_buttonLabel{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label m_title;
    Gtk::Label m_badge;
    Gtk::Image m_chevron;
    Gtk::Box m_content{Gtk::Orientation::VERTICAL, 8};
};

} // namespace morvex
