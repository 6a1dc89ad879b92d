#pragma once

#include "inspector/ScrollEndWatch.h"
#include "inspector/SidebarSection.h"
#include "platform/Uuid.h"
#include "sidebar/CanvasPagesView.h"
#include "sidebar/LayerRowViews.h"
#include "sidebar/LayerTree.h"
#include "store/AppStore.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// The Layers tab: the document's pages, then a "Layers" section with one row
// per item of the page shown and, under the selected item, the layer tree
// its page editor reports. Rows select items and layers, mirror hovers both
// ways, expand and collapse, and take dragged layers to reorder, nest or
// move them between items. The panel follows the store by itself and
// scrolls the selection into view through `onReveal`. Main thread only.
class CanvasLayersView : public Gtk::Box {
  public:
    using RevealRow = std::function<void(const std::string& rowIdentifier)>;
    // Rows are made for the first items of the page, and for this many more
    // each time the panel scrolls near the last one made (or the selection
    // lies further down), so a page of thousands of items costs a few
    // screens of rows.
    static constexpr std::size_t kRowsPerStep = 80;

    CanvasLayersView(AppStore& store, RevealRow onReveal);
    ~CanvasLayersView() override;
    CanvasLayersView(const CanvasLayersView&) = delete;
    CanvasLayersView& operator=(const CanvasLayersView&) = delete;

    // Brings the pages and rows up to date now; the panel does it by itself
    // on the next idle turn after the store publishes.
    void reload();

    CanvasPagesView& pages() { return m_pages; }
    SidebarSection& section() { return m_section; }
    Gtk::Button& newFrameButton() { return m_newFrame; }
    Gtk::MenuButton& insertMenu() { return m_insertMenu; }
    // Every row made under the header, in order.
    const std::vector<LayerRowView*>& rows() const { return m_rows; }
    // The first row with that identity; null when none is shown.
    LayerRowView* row(const std::string& identifier) const;
    // The layer row a drag is over.
    const std::optional<std::string>& dropTarget() const { return m_dropTarget; }

    // Scrolls `scroller` so that `row`, a widget inside it, shows.
    static void scrollIntoView(Gtk::ScrolledWindow& scroller, Gtk::Widget& row);

  private:
    void scheduleReload();
    layer_tree::ItemContext contextOf(const CanvasNode& item) const;
    // The context of the store's selected item, whatever it is.
    layer_tree::ItemContext selectionContext() const;
    // The rows of the items, the item the limit falls in being the last.
    std::vector<LayerRowContent> rowContents(const std::vector<const CanvasNode*>& items,
                                             std::size_t limit) const;
    void showMoreRows();
    void rebuildRows(const std::vector<const CanvasNode*>& items, std::vector<LayerRowContent> contents);
    void updateRowStates(const std::vector<const CanvasNode*>& items);
    void wireItemRow(LayerRowView& row, const CanvasNode& item);
    void wireLayerRow(LayerRowView& row, const CanvasNode& item, std::string layerID);
    void toggleFrame(const Uuid& item);
    void toggleLayer(const std::string& layerID);
    void activateItem(const Uuid& item, bool shift);
    void deleteItem(const Uuid& item);
    void hover(const Uuid& item, const std::optional<std::string>& layer, bool active);
    void setDropTarget(const std::string& layerID, bool over);
    void revealSelection();
    void clearHover();

    AppStore& m_store;
    RevealRow m_onReveal;
    AppStore::Subscription m_subscription;
    sigc::connection m_pendingReload;
    sigc::connection m_pendingReveal;
    // Held so that the unmapping that destroying the widget causes reaches no half-destroyed panel.
    sigc::connection m_mapped;
    sigc::connection m_unmapped;

    layer_tree::CollapseState m_collapse;
    std::optional<std::string> m_dropTarget;
    std::optional<std::vector<std::string>> m_revealKey;
    std::vector<LayerRowContent> m_shownContents;
    std::size_t m_rowLimit = kRowsPerStep;

    CanvasPagesView m_pages;
    SidebarSection m_section;
    Gtk::Box m_header{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Button m_newFrame;
    Gtk::MenuButton m_insertMenu;
    std::vector<LayerRowView*> m_rows;
    ScrollEndWatch m_scrollEnd{*this, [this] { showMoreRows(); }};
};

} // namespace morvex
