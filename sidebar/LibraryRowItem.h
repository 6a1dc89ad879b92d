#pragma once

#include "sidebar/LibraryRow.h"

#include <glibmm/object.h>

namespace morvex {

// A LibraryRow as an item of a list model. The list changes a row in place
// where it can, so the item stays.
class LibraryRowItem : public Glib::Object {
  public:
    static Glib::RefPtr<LibraryRowItem> create(LibraryRow row);
    const LibraryRow& row() const { return m_row; }
    void setRow(LibraryRow row) { m_row = std::move(row); }

  protected:
    explicit LibraryRowItem(LibraryRow row) : m_row(std::move(row)) {}

  private:
    LibraryRow m_row;
};

} // namespace morvex
