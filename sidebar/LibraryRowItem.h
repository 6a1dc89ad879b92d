#pragma once

#include "sidebar/LibraryRow.h"

#include <glibmm/object.h>
#include <gtkmm/listitem.h>

namespace morvex {

// A LibraryRow as an item of a list model. The list changes a row in place
// where it can, so the list view keeps the item and its widget; the list
// item showing the row then shows the new one.
class LibraryRowItem : public Glib::Object {
  public:
    static Glib::RefPtr<LibraryRowItem> create(LibraryRow row);

    const LibraryRow& row() const { return m_row; }
    void setRow(LibraryRow row) { m_row = std::move(row); }
    // The list item bound to this row, if any.
    Gtk::ListItem* shownBy() const { return m_shownBy; }
    void setShownBy(Gtk::ListItem* item) { m_shownBy = item; }

  protected:
    explicit LibraryRowItem(LibraryRow row) : m_row(std::move(row)) {}

  private:
    LibraryRow m_row;
    Gtk::ListItem* m_shownBy = nullptr;
};

} // namespace morvex
