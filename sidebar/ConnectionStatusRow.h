#pragma once

#include "sidebar/ConnectionSummary.h"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>

namespace morvex {

class AppStore;

// The footer's line about the Storybook connection: a dot (or a spinner while
// checking or starting), the status, and the connection options menu.
class ConnectionStatusRow : public Gtk::Box {
  public:
    explicit ConnectionStatusRow(AppStore& store);

    const ConnectionSummary& summary() const { return m_summary; }
    Gtk::MenuButton& optionsButton() { return m_options; }

  private:
    void addActions(AppStore& store);

    ConnectionSummary m_summary;
    Gtk::MenuButton m_options;
    Glib::RefPtr<Gio::SimpleActionGroup> m_actions = Gio::SimpleActionGroup::create();
};

} // namespace morvex
