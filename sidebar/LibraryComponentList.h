#pragma once

#include "sidebar/LibraryRow.h"
#include "sidebar/LibraryRowItem.h"
#include "sidebar/LibraryRowViews.h"

#include <giomm/liststore.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>

namespace morvex {

class AppStore;

// The Components tab's list: the missing-story block, the sections, their
// components and the stories of the expanded ones, as one flat model under a
// list view, so that only the rows on screen have widgets. It keeps which
// components are expanded and which sections are folded.
class LibraryComponentList : public Gtk::ScrolledWindow {
  public:
    explicit LibraryComponentList(AppStore& store);
    ~LibraryComponentList() override;

    // Reads the store again. Rows equal to the ones shown keep their place in
    // the model, so the list view keeps their widgets.
    void reload();
    bool isEmpty() const { return m_rows->get_n_items() == 0; }
    void scrollToTop();

    const Glib::RefPtr<Gio::ListStore<LibraryRowItem>>& rows() const { return m_rows; }
    const LibraryListState& state() const { return m_state; }
    // What the disclosure of a component does; `allComponents` is a Ctrl-click.
    // The rows follow on the next turn of the main loop, since the clicked
    // row's widget goes with its old row.
    void toggleComponent(const std::string& title, bool allComponents);
    void toggleSection(const std::string& name);

  private:
    void reloadSoon();
    void update(std::vector<LibraryRow> rows);
    // Brings the list view's places in line with the rows, from `first`, the
    // first row that changed, where `removed` rows gave way to `added` ones.
    void updatePlaces(std::size_t first, std::size_t removed, std::size_t added);
    // Place `index` shows row `index`, or nothing past the last row.
    void showInPlace(std::size_t index);
    void showPlace(Gtk::ListItem& listItem, const LibraryRowItem& place);
    Glib::RefPtr<LibraryRowItem> makePlace(std::size_t index) const;

    AppStore& m_store;
    LibraryListState m_state;
    LibraryRowCache m_rowCache;
    Glib::RefPtr<Gio::ListStore<LibraryRowItem>> m_rows = Gio::ListStore<LibraryRowItem>::create();
    // What the list view shows: the rows, then spare places up to about as
    // many list items as it keeps. A key that adds or removes rows then shows
    // them in the places there are, since the list view makes and destroys
    // list items far more slowly than it shows other rows in them.
    Glib::RefPtr<Gio::ListStore<LibraryRowItem>> m_places = Gio::ListStore<LibraryRowItem>::create();
    // Before the list view, whose items hold its widgets.
    LibraryRowViews m_views;
    Gtk::ListView m_list;
    sigc::connection m_pendingReload;
};

} // namespace morvex
