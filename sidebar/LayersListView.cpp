/*
 * Builds a column with the pages on top and one button per item of the model below. A reload drops
 * the item rows, makes new ones and marks the selected one. A click goes to the store and then to
 * the canvas, while the marks on the rows change only through showSelection().
 */
#include "sidebar/LayersListView.h"

#include "document/CanvasNodeAccessors.h"
#include "inspector/SidebarTreeRow.h"
#include "inspector/SymbolImage.h"
#include "sidebar/LibrarySidebarStyle.h"
#include "store/AppStore.h"

namespace morvex {

using namespace library_views;

LayersListView::LayersListView(AppStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_store(store), m_pages(store) {
    installStyle();
    set_margin_top(6);
    append(m_pages);
    setAccessibleLabel(*this, "Layers");
    reload();
}

void LayersListView::reload() {
    m_pages.reload();
    // m_rows holds plain pointers to managed buttons, so it is cleared right after they leave the
    // box and before new rows are added.
    for (auto& [id, row] : m_rows)
        remove(*row);
    m_rows.clear();
    for (const auto& item : m_store.model().items()) {
        auto& content = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        content.append(*makeSymbolImage(iconSymbol(item), 11));
        content.append(makeLabel(item.title, {"library-layer-title"}));
        auto& row = makePlainButton([this, id = item.id] {
            m_store.setSelectedItemID(id);
            m_store.canvasView().select(id, true);
        });
        row.set_child(content);
        append(row);
        m_rows.emplace_back(item.id, &row);
    }
    // New buttons carry no mark yet, so the selection is applied again after each rebuild.
    showSelection();
}

void LayersListView::showSelection() {
    const auto& selected = m_store.selectedItemID();
    for (auto& [id, row] : m_rows)
        applySidebarTreeRow(*row, selected == id, false);
}

} // namespace morvex
