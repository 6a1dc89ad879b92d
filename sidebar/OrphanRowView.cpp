/*
 * Builds the row for an orphaned artboard and the heading above such rows. The constructor lays
 * out the widgets once with empty labels, and bind() later fills in the text and the item id, so
 * it has to run before the row is of use.
 */
#include "sidebar/OrphanRowView.h"

#include "inspector/SymbolImage.h"
#include "sidebar/LibrarySidebarStyle.h"
#include "store/AppStore.h"

namespace morvex {

using namespace library_views;

OrphanRowView::OrphanRowView(AppStore& store) : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6) {
    installStyle();
    add_css_class("library-orphan-row");
    set_tooltip_text("This frame’s story is no longer in the Storybook index");

    auto* icon = makeSymbolImage("exclamationmark.triangle.fill", 10);
    icon->add_css_class("library-warning-icon");
    icon->set_size_request(10, -1);
    append(*icon);

    auto& lines = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    m_title = &makeLabel("", {"library-orphan-title"});
    lines.append(*m_title);
    m_detail = &makeLabel("", {"library-orphan-detail"});
    lines.append(*m_detail);
    lines.set_hexpand(true);
    append(lines);

    // The id is read from m_itemID at the click, not captured here, so a widget that was bound to
    // another row selects the artboard it shows now.
    auto& select = makePlainButton([this, &store] {
        store.setSelectedItemID(m_itemID);
        store.canvasView().select(m_itemID, true);
    });
    select.set_label("Select");
    select.add_css_class("library-select");
    select.set_valign(Gtk::Align::CENTER);
    append(select);
}

void OrphanRowView::bind(const LibraryRow& row) {
    m_itemID = row.itemID;
    m_title->set_text(row.title);
    m_detail->set_text(row.detail);
}

OrphanHeaderView::OrphanHeaderView() : Gtk::Box(Gtk::Orientation::VERTICAL, 4) {
    installStyle();
    append(makeLabel("MISSING FROM STORYBOOK", {"library-orphan-header"}));
}

} // namespace morvex
