#pragma once

#include "sidebar/InstanceCountButton.h"
#include "sidebar/LibraryContextMenu.h"
#include "sidebar/LibraryRow.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace morvex {

class AppStore;

// The line of one component: its disclosure, name and freshness, how many
// artboards show it, and its menu. The list gives one widget row after row.
class ComponentRowView : public Gtk::Box {
  public:
    // `toggle` is given the component's title and whether Ctrl was held.
    using Toggle = std::function<void(const std::string& title, bool allComponents)>;

    ComponentRowView(AppStore& store, Toggle toggle);

    void bind(const LibraryRow& row);
    // Shows no component, until the next row.
    void clear();

    Gtk::Button& toggleButton() { return m_toggle; }
    LibraryContextMenu& contextMenu() { return m_menu; }

  private:
    AppStore& m_store;
    std::shared_ptr<const LibraryRowIdentity> m_row;
    Gtk::Button m_toggle;
    Gtk::Box m_label{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Image* m_chevron = nullptr;
    Gtk::Label* m_name = nullptr;
    Gtk::Box m_staleDot;
    Gtk::Button m_refresh;
    InstanceCountButton m_count;
    LibraryContextMenu m_menu{*this};
    bool m_controlHeld = false;
    bool m_expanded = false;
};

} // namespace morvex
