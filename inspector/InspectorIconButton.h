#pragma once

#include <functional>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <string>

namespace morvex {

// A 26 × 26 button showing one symbol. `title` is its tooltip and accessible
// label, never drawn. Disabled it is dimmed and never runs its action.
class InspectorIconButton : public Gtk::Button {
  public:
    InspectorIconButton(std::string title, std::string symbol, std::function<void()> action);

    void setSelected(bool selected);
    void setEnabled(bool enabled);
    void setTitle(const std::string& title);
    void setSymbol(const std::string& symbol);
    bool isSelected() const { return m_selected; }
    bool isEnabled() const { return m_enabled; }

  private:
    std::function<void()> m_action;
    Gtk::Image m_image;
    bool m_selected = false;
    bool m_enabled = true;
};

} // namespace morvex
