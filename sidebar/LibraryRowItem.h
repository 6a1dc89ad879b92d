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
    // A place kept in the list view for a row to come, showing nothing.
    static Glib::RefPtr<LibraryRowItem> createSpare();

    bool isSpare() const { return m_spare; }
    void setSpare() { m_spare = true; }

    const LibraryRow& row() const { return m_row; }
    void setRow(LibraryRow row) {
        m_row = std::move(row);
        m_spare = false;
    }
    // The list item bound to this row, if any.
    Gtk::ListItem* shownBy() const { return m_shownBy; }
    void setShownBy(Gtk::ListItem* item) { m_shownBy = item; }

  protected:
    explicit LibraryRowItem(LibraryRow row) : m_row(std::move(row)) {}

  private:
    LibraryRow m_row;
    bool m_spare = false;
    Gtk::ListItem* m_shownBy = nullptr;
};

} // namespace morvex
