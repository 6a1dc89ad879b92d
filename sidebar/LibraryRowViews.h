#pragma once

#include "inspector/SidebarSection.h"
#include "sidebar/ComponentRowView.h"
#include "sidebar/LibraryRow.h"
#include "sidebar/OrphanRowView.h"
#include "sidebar/StoryRowView.h"

#include <functional>
#include <gtkmm/listitem.h>
#include <gtkmm/widget.h>
#include <memory>
#include <string>
#include <vector>

namespace morvex {

class AppStore;

// The row widgets of the component list, handed from list item to list item.
// The list view makes new list items for every large change of its model
// (a keystroke in the search field replaces most rows), while a row widget
// takes far longer to build than to show another row: so a list item gets a
// spare widget of its row's kind, which is spare again once its item goes.
class LibraryRowViews {
  public:
    using ToggleSection = std::function<void(const std::string& section)>;

    LibraryRowViews(AppStore& store, ComponentRowView::Toggle toggleComponent, ToggleSection toggleSection);
    LibraryRowViews(const LibraryRowViews&) = delete;
    LibraryRowViews& operator=(const LibraryRowViews&) = delete;

    // Shows `row` in the item, with the item's own widget when it is of the
    // row's kind, else a spare or new one.
    void bind(Gtk::ListItem& item, const LibraryRow& row);
    // Hides the item altogether. A component or story widget stays in it,
    // blank, for the row the item shows next: moving a widget to another
    // list item costs several times what showing another row in it does.
    void bindSpare(Gtk::ListItem& item);

  private:
    template <typename View> struct Kind {
        // The widgets no list item holds; declared first, since a widget
        // leaving its parent as it goes adds itself here.
        std::vector<View*> spare;
        std::vector<std::unique_ptr<View>> owned;
    };
    template <typename View, typename Make> View& viewFor(Gtk::ListItem& item, Kind<View>& kind, Make make);

    AppStore& m_store;
    ComponentRowView::Toggle m_toggleComponent;
    ToggleSection m_toggleSection;
    Kind<OrphanHeaderView> m_orphanHeaders;
    Kind<OrphanRowView> m_orphans;
    Kind<SidebarSectionHeader> m_sectionHeaders;
    Kind<ComponentRowView> m_components;
    Kind<StoryRowView> m_stories;
    // What a spare item holds when it has no widget to keep: a widget that
    // reaches the list item's own one, to hide it.
    struct SpareView : Gtk::Widget {};
    Kind<SpareView> m_spares;
};

} // namespace morvex
