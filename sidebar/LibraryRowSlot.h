#pragma once

#include "sidebar/LibraryRow.h"

#include <cstddef>
#include <glibmm/extraclassinit.h>
#include <gtkmm/widget.h>
#include <memory>
#include <optional>

namespace morvex {

class LibraryRowViews;

// One line's place in the component list. It keeps the row widget of one
// kind it was made with and shows one row after another in it: showing
// another row costs a fraction of building a widget or moving one to
// another parent.
class LibraryRowSlot : public Glib::ExtraClassInit, public Gtk::Widget {
  public:
    LibraryRowSlot(LibraryRow::Kind kind, std::unique_ptr<Gtk::Widget> view);
    ~LibraryRowSlot() override;
    LibraryRowSlot(const LibraryRowSlot&) = delete;
    LibraryRowSlot& operator=(const LibraryRowSlot&) = delete;

    LibraryRow::Kind kind() const { return m_kind; }
    // The list's row the slot shows; meaningless while it shows none.
    std::size_t index() const { return m_index; }
    const std::optional<LibraryRow>& row() const { return m_row; }
    void setIndex(std::size_t index) { m_index = index; }

    // Shows `row`, at `index` of the list; a row equal to the one shown is
    // not bound again.
    void show(std::size_t index, const LibraryRow& row, const LibraryRowViews& views);
    // Shows nothing and takes no place until the next row.
    void clear();

  private:
    LibraryRow::Kind m_kind;
    std::unique_ptr<Gtk::Widget> m_view;
    std::size_t m_index = 0;
    std::optional<LibraryRow> m_row;
};

} // namespace morvex
