#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <optional>
#include <string>

namespace morvex {

// The closed face of a menu: the setting's name (or a symbol in its place),
// the current value and a chevron, full width, 11 px text.
class InspectorMenuLabel : public Gtk::Box {
  public:
    InspectorMenuLabel(std::string label, std::string value, std::optional<std::string> symbol = {});

    void setValue(const std::string& value);
    std::string value() const { return m_value.get_text(); }

  private:
    Gtk::Label m_label;
    Gtk::Image m_symbol;
    Gtk::Label m_value;
    Gtk::Image m_chevron;
};

} // namespace morvex
