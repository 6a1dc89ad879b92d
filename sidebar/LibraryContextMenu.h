#pragma once

#include <functional>
#include <gtkmm/popovermenu.h>
#include <memory>
#include <string>
#include <vector>

namespace morvex {

// The right-click menu of one row: opens at the pointer over the widget it
// is made for, and lives exactly as long as that widget's owner keeps it.
// The popover is made on the first right-click, since a list binds many
// rows and few of them are ever right-clicked.
class LibraryContextMenu {
  public:
    explicit LibraryContextMenu(Gtk::Widget& owner);
    ~LibraryContextMenu();
    LibraryContextMenu(const LibraryContextMenu&) = delete;
    LibraryContextMenu& operator=(const LibraryContextMenu&) = delete;

    // A disabled item is shown greyed and does nothing.
    void addItem(const std::string& title, std::function<void()> action, bool enabled = true);
    // No items and no popover, for an owner that now shows another row.
    void clear();
    // The items' titles in order, with whether each is enabled.
    std::vector<std::pair<std::string, bool>> items() const;
    // What choosing an item does, by title; false when there is no such enabled item.
    bool choose(const std::string& title);
    void popupAt(double x, double y);

  private:
    struct Item {
        std::string title;
        std::function<void()> action;
        bool enabled;
    };

    Gtk::Widget& m_owner;
    std::vector<Item> m_items;
    std::unique_ptr<Gtk::PopoverMenu> m_popover;
};

} // namespace morvex
