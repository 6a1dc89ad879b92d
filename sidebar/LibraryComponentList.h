#pragma once

#include "sidebar/LibraryRow.h"
#include "sidebar/LibraryRowItem.h"
#include "sidebar/LibraryRowList.h"
#include "sidebar/LibraryRowViews.h"

#include <giomm/liststore.h>
#include <gtkmm/scrolledwindow.h>

namespace morvex {

class AppStore;

// The Components tab's list: the missing-story block, the sections, their
// components and the stories of the expanded ones, as one flat model under a
// list of its own, so that only the rows on screen have widgets. It keeps which
// components are expanded and which sections are folded.
class LibraryComponentList : public Gtk::ScrolledWindow {
  public:
    explicit LibraryComponentList(AppStore& store);
    ~LibraryComponentList() override;

    // Reads the store again. Rows equal to the ones shown keep their place in
    // the model and their widgets.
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

    AppStore& m_store;
    LibraryListState m_state;
    LibraryRowCache m_rowCache;
    Glib::RefPtr<Gio::ListStore<LibraryRowItem>> m_rows = Gio::ListStore<LibraryRowItem>::create();
    std::vector<Glib::RefPtr<LibraryRowItem>> m_spareItems;
    // Before the list, whose slots hold the widgets it makes.
    LibraryRowViews m_views;
    LibraryRowList m_list;
    sigc::connection m_pendingReload;
};

} // namespace morvex
