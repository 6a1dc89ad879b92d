#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <optional>
#include <string>

namespace morvex {

// The title row of a panel: optional symbols, the title on one line, and the
// panel's trailing controls. 43 px high, padded 14 px on both sides.
class InspectorHeader : public Gtk::Box {
  public:
    InspectorHeader(std::string title, std::optional<std::string> symbol = {},
                    std::optional<std::string> secondarySymbol = {});

    void setTitle(const std::string& title);
    // The symbols before the title; none hides each.
    void setSymbols(std::optional<std::string> symbol, std::optional<std::string> secondarySymbol = {});
    std::string title() const { return m_title.get_text(); }
    const Gtk::Image& symbol() const { return m_symbol; }
    // Trailing controls, usually icon buttons.
    Gtk::Box& actions() { return m_actions; }

  private:
    Gtk::Image m_symbol;
    Gtk::Image m_secondarySymbol;
    Gtk::Label m_title;
    Gtk::Box m_actions{Gtk::Orientation::HORIZONTAL, 4};
};

} // namespace morvex
