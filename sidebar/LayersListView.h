#pragma once

#include "platform/Uuid.h"
#include "sidebar/CanvasPagesView.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <utility>
#include <vector>

namespace morvex {

class AppStore;

// The Layers tab for now: the document's pages, then the items of the page
// shown, one row each, in drawing order; a click selects the item on the canvas.
// FIXME: the layers panel with nesting and moves replaces the item rows.
class LayersListView : public Gtk::Box {
  public:
    explicit LayersListView(AppStore& store);

    // The pages, and rows for the items of the page shown.
    void reload();
    CanvasPagesView& pages() { return m_pages; }
    // Marks the row of the store's selected item, without rebuilding the rows.
    void showSelection();

    // The rows with the ids of their items, in order.
    const std::vector<std::pair<Uuid, Gtk::Button*>>& rows() const { return m_rows; }

  private:
    AppStore& m_store;
    CanvasPagesView m_pages;
    std::vector<std::pair<Uuid, Gtk::Button*>> m_rows;
};

} // namespace morvex
