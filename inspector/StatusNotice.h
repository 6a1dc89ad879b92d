#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <string>

namespace morvex {

// A one-line warning strip: symbol, message and the caller's buttons at the
// trailing end, on a faint warning tint with a hairline below.
class StatusNotice : public Gtk::Box {
  public:
    StatusNotice(std::string title, std::string symbol);

    void setTitle(const std::string& title);
    std::string title() const { return m_title.get_text(); }
    void setSymbol(const std::string& symbol);
    const std::string& symbol() const { return m_symbolName; }
    // The caller's controls; buttons put here come out small.
    Gtk::Box& actions() { return m_actions; }

  private:
    std::string m_symbolName;
    Gtk::Image m_symbol;
    Gtk::Label m_title;
    Gtk::Box m_actions{Gtk::Orientation::HORIZONTAL, 6};
};

} // namespace morvex
