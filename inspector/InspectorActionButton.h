#pragma once

#include <functional>
#include <gtkmm/button.h>
#include <string>

namespace morvex {

// A full-width text button on the kit's input surface.
class InspectorActionButton : public Gtk::Button {
  public:
    InspectorActionButton(std::string title, std::function<void()> action);

    void setTitle(const std::string& title);

  private:
    std::function<void()> m_action;
};

} // namespace morvex
