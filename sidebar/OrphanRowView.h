#pragma once

#include "platform/Uuid.h"
#include "sidebar/LibraryRow.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace morvex {

class AppStore;

// An artboard of the page whose story left the Storybook index, with a
// button that selects it. The list gives one widget row after row.
class OrphanRowView : public Gtk::Box {
  public:
    explicit OrphanRowView(AppStore& store);

    void bind(const LibraryRow& row);

  private:
    Uuid m_itemID;
    Gtk::Label* m_title = nullptr;
    Gtk::Label* m_detail = nullptr;
};

// The heading over the orphan rows.
class OrphanHeaderView : public Gtk::Box {
  public:
    OrphanHeaderView();
};

} // namespace morvex
