#pragma once

#include "inspector/SidebarSearchField.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace morvex {

class AppStore;

// The filters over the Components tab's list: the project's branch, the tag
// filter with its chips, "Clear", and the search field. The widgets stay
// while the filters change, so typing and an open tag popover are never
// interrupted; reload() brings them up to date with the store.
class LibraryFilterBar : public Gtk::Box {
  public:
    explicit LibraryFilterBar(AppStore& store);

    void reload();

    SidebarSearchField& searchField() { return m_search; }
    Gtk::MenuButton& tagsButton() { return m_tags; }
    Gtk::Button& clearButton() { return m_clear; }
    // The chips of the tag popover, in the catalog's tag order.
    Gtk::Box& chips() { return m_chips; }
    bool hasFilters() const;

    // After a key in the search field reached the store.
    std::function<void()> onSearchTyped;

  private:
    AppStore& m_store;
    Gtk::Box m_infoRow{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box m_branch{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Label m_branchName;
    Gtk::MenuButton m_tags;
    Gtk::Label m_tagsTitle;
    Gtk::Popover m_tagPopover;
    Gtk::Box m_chips{Gtk::Orientation::VERTICAL, 6};
    // What the chips show: the catalog's tags, the included and the excluded ones.
    std::optional<std::tuple<std::vector<std::string>, std::set<std::string>, std::set<std::string>>>
        m_chipsShow;
    Gtk::Button m_clear;
    SidebarSearchField m_search{"Filter stories…", false};
};

} // namespace morvex
