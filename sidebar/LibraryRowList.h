#pragma once

#include "sidebar/LibraryRow.h"
#include "sidebar/LibraryRowItem.h"
#include "sidebar/LibraryRowSlot.h"

#include <array>
#include <cstddef>
#include <giomm/liststore.h>
#include <glibmm/extraclassinit.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrollable.h>
#include <gtkmm/widget.h>
#include <memory>
#include <vector>

namespace morvex {

class LibraryRowViews;

// The rows of the component list, scrolled in a scrolled window, with
// widgets only for the rows on screen and a few lines around them. A key in
// the filter field then binds no more than about a screenful of rows, where a
// list view keeps some two hundred bound and lays all of them out. Every row
// of a kind is as tall as the others (a section header after an open section
// adds its gap), so the list knows its height without widgets for the rest.
// Up, Down, Page Up, Page Down, Home and End move the focus from row to row.
// (The interface comes before the widget: the type must have it before its
// first instance is made.)
class LibraryRowList : public Glib::ExtraClassInit, public Gtk::Scrollable, public Gtk::Widget {
  public:
    LibraryRowList(Glib::RefPtr<Gio::ListStore<LibraryRowItem>> rows, const LibraryRowViews& views);
    ~LibraryRowList() override;
    LibraryRowList(const LibraryRowList&) = delete;
    LibraryRowList& operator=(const LibraryRowList&) = delete;

    // The rows from `first` on changed: `removed` of them gave way to
    // `added`. `toTop` scrolls the list to its top as well.
    void rowsChanged(std::size_t first, std::size_t removed, std::size_t added, bool toTop);
    // Scrolls as little as shows all of row `index`.
    void scrollToRow(std::size_t index);
    // The slot showing row `index`, if it has one.
    LibraryRowSlot* slotFor(std::size_t index) const;

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    static constexpr std::size_t kKinds = 5;
    struct Shown {
        std::size_t index;
        LibraryRowSlot* slot;
    };

    void watchAdjustment();
    void scrolled();
    // Gives slots to the rows on screen and around them (and the one with the
    // focus), in order, and lets go of the others.
    void bindShownRows();
    void place(const std::vector<std::size_t>& wanted);
    LibraryRowSlot& slotOfKind(LibraryRow::Kind kind);
    // Learns the height of each kind of row from a slot showing one, at the
    // list's width; true when one changed.
    bool measureKinds();
    void layOutRows();
    int rowHeight(std::size_t index) const;
    std::size_t rowAt(int y) const;
    double scrollValue() const;
    bool moveFocus(guint keyval);

    Glib::RefPtr<Gio::ListStore<LibraryRowItem>> m_rows;
    const LibraryRowViews& m_views;
    // Per row: its kind and the gap over it.
    std::vector<LibraryRow::Kind> m_kinds;
    std::vector<int> m_gaps;
    // Where each row starts, and past the last one the list's height.
    std::vector<int> m_tops{0};
    std::array<int, kKinds> m_kindHeights{};
    std::array<int, kKinds> m_kindMeasuredAt{};
    std::vector<std::unique_ptr<LibraryRowSlot>> m_slots;
    // The slots waiting for a row, by kind.
    std::array<std::vector<LibraryRowSlot*>, kKinds> m_idle;
    // The slots showing rows, in the rows' order.
    std::vector<Shown> m_shown;
    Glib::RefPtr<Gtk::Adjustment> m_vadjustment;
    sigc::connection m_scrolling;
    int m_width = 0;
    int m_height = 0;
    bool m_settingScroll = false;
};

} // namespace morvex
