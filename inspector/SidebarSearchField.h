#pragma once

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <string>

namespace morvex {

// A one-line search box on the kit's input surface: magnifying glass, the
// title as placeholder, no clear button. Every keystroke reaches `onChanged`;
// callers that want submit or arrow keys attach them to `entry()`.
class SidebarSearchField : public Gtk::Box {
  public:
    // `autofocus`: the field takes keyboard focus each time it is shown.
    SidebarSearchField(std::string title, bool autofocus);

    std::string text() const;
    // Does not call `onChanged`.
    void setText(const std::string& text);
    Gtk::Entry& entry() { return m_entry; }

    std::function<void(const std::string&)> onChanged;

  private:
    Gtk::Image m_icon;
    Gtk::Entry m_entry;
    bool m_settingText = false;
};

} // namespace morvex
