#pragma once

#include "inspector/SidebarSection.h"
#include "sidebar/ComponentRowView.h"
#include "sidebar/LibraryRow.h"
#include "sidebar/OrphanRowView.h"
#include "sidebar/StoryRowView.h"

#include <functional>
#include <gtkmm/widget.h>
#include <memory>
#include <string>

namespace morvex {

class AppStore;

// Makes the row widgets of the component list and shows rows in them: a
// widget made for one kind of row shows any row of that kind.
class LibraryRowViews {
  public:
    using ToggleSection = std::function<void(const std::string& section)>;

    LibraryRowViews(AppStore& store, ComponentRowView::Toggle toggleComponent, ToggleSection toggleSection);
    LibraryRowViews(const LibraryRowViews&) = delete;
    LibraryRowViews& operator=(const LibraryRowViews&) = delete;

    std::unique_ptr<Gtk::Widget> make(LibraryRow::Kind kind) const;
    // Shows `row` in `view`, made for the row's kind.
    void bind(Gtk::Widget& view, const LibraryRow& row) const;
    // Leaves `view` showing no component or story, so that no widget
    // waiting for its next row still reads as one.
    static void clear(Gtk::Widget& view);
    // The room over a row that closes the open section above it.
    static int gapAbove(const LibraryRow& row);

  private:
    AppStore& m_store;
    ComponentRowView::Toggle m_toggleComponent;
    ToggleSection m_toggleSection;
};

} // namespace morvex
