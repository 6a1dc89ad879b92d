/*
 * Turns the page's items and their open layer trees into one flat list of rows and keeps it in
 * step with the store. Store changes and toggles go through scheduleReload() to reload(), which
 * works out the row contents, rebuilds rows if the contents differ, and then refreshes selection,
 * hover and menus. m_rows and m_shownContents describe the same rows in the same order, and each
 * item's layers directly follow it; the rebuild and the state pass rely on this as they walk items
 * and rows side by side.
 */
#include "sidebar/CanvasLayersView.h"

#include "document/CanvasModel.h"
#include "document/CanvasNodeAccessors.h"
#include "inspector/SymbolImage.h"
#include "platform/ViewUpdatePriority.h"
#include "sidebar/LayerMoves.h"
#include "sidebar/LibrarySidebarStyle.h"

#include <algorithm>
#include <gdkmm/frameclock.h>
#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>

namespace morvex {

using namespace library_views;

namespace {

constexpr int kLayerIndent = 14;
constexpr int kRowPadding = 6;
constexpr int kHeaderHeight = 28;

// The line break after each part keeps different lists apart: {"a", "bc"} and {"ab", "c"} would
// otherwise both give "abc".
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts)
        text += part + "\n";
    return text;
}

// The position holds only for the snapshot searched, so handlers that run later look the layer up
// again by its id.
std::optional<std::size_t> layerIndex(const DesignEditorSnapshot& snapshot, const std::string& id) {
    auto found = std::ranges::find_if(snapshot.layers, [&](const auto& layer) { return layer.id == id; });
    if (found == snapshot.layers.end()) return std::nullopt;
    return static_cast<std::size_t>(found - snapshot.layers.begin());
}

// Layer row identities are "layer:" + a 36-character item id + ":" + the layer id.
std::string layerIDOf(const LayerRowView& row) {
    // An empty layer id leaves just the prefix, 6 + 36 + 1 = 43 characters, so substr(43) is the
    // layer id. Meant for nested rows, which callers pick by prefix or by content().nested.
    return row.content().identifier.substr(layer_tree::layerRowID(Uuid(), "").size());
}

} // namespace

CanvasLayersView::CanvasLayersView(AppStore& store, RevealRow onReveal)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_store(store), m_onReveal(std::move(onReveal)),
      m_pages(store), m_section("Layers", 0, "", true) {
    installStyle();
    set_margin_top(6);
    setAccessibleLabel(*this, "Layers");
    append(m_pages);
    m_section.set_margin_start(14);
    m_section.set_margin_end(14);
    m_section.content().set_spacing(2);
    append(m_section);

    makePlain(m_newFrame);
    auto& newFrame = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    newFrame.append(*makeSymbolImage("plus", 11));
    newFrame.append(makeLabel("New frame", {"library-layer-title"}));
    m_newFrame.set_child(newFrame);
    m_newFrame.signal_clicked().connect(
        [this] { m_store.insertHTMLFrameElement(HTMLFrameElement::Kind::frame); });

    auto actions = Gio::SimpleActionGroup::create();
    auto menu = Gio::Menu::create();
    // Action and menu entry are tied by name: a kind named "text" gives the action "insert-text",
    // shown as "Text" and addressed as "layers.insert-text", with the prefix of the group inserted
    // below.
    for (auto kind :
         {HTMLFrameElement::Kind::text, HTMLFrameElement::Kind::shape, HTMLFrameElement::Kind::image}) {
        std::string name(toString(kind));
        actions->add_action("insert-" + name, [this, kind] { m_store.insertHTMLFrameElement(kind); });
        std::string title = name;
        // The cast is needed because toupper() is undefined for negative char values.
        title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
        menu->append(title, "layers.insert-" + name);
    }
    insert_action_group("layers", actions);
    m_insertMenu.set_menu_model(menu);
    m_insertMenu.set_child(*makeSymbolImage("ellipsis", 11));
    m_insertMenu.set_has_frame(false);
    m_insertMenu.set_tooltip_text("Insert");
    // Takes the spare width, which pushes the insert menu to the far end.
    auto& spacer = *Gtk::make_managed<Gtk::Box>();
    spacer.set_hexpand(true);
    m_header.set_margin_start(kRowPadding);
    m_header.set_margin_end(kRowPadding);
    m_header.set_size_request(-1, kHeaderHeight);
    m_header.append(m_newFrame);
    m_header.append(spacer);
    m_header.append(m_insertMenu);
    m_section.content().append(m_header);

    m_subscription = m_store.observe([this](AppStore::Published property) {
        using Published = AppStore::Published;
        if (property == Published::selectedItemID || property == Published::designEditorSession ||
            property == Published::revision)
            scheduleReload();
    });
    m_mapped = signal_map().connect([this] {
        // Shown again: the selection is revealed as if it were new.
        m_revealKey.reset();
        scheduleReload();
    });
    // The hover is shared with the canvas, so hiding the list must not leave it set there.
    m_unmapped = signal_unmap().connect([this] { clearHover(); });
    // Makes the first rows at once; nothing is revealed yet, as reload() does that only while the
    // view is mapped.
    reload();
}

CanvasLayersView::~CanvasLayersView() {
    // These handlers capture this. The idle source and the frame clock can outlive the view, and
    // the base class could still unmap the widget after the members here are gone.
    m_mapped.disconnect();
    m_unmapped.disconnect();
    m_subscription.cancel();
    m_pendingReload.disconnect();
    m_pendingReveal.disconnect();
}

// Several changes in a row end in one reload: while the idle connection is live, further calls
// return.
void CanvasLayersView::scheduleReload() {
    // Rows are never rebuilt inside their own click or drop.
    if (m_pendingReload.connected()) return;
    m_pendingReload = Glib::signal_idle().connect(
        [this] {
            reload();
            return false;
        },
        kViewUpdatePriority);
}

// Rows share the selection, the session's item and the snapshot; only the item asked about and its
// frame flag differ.
layer_tree::ItemContext CanvasLayersView::contextOf(const CanvasNode& item) const {
    auto context = selectionContext();
    context.item = item.id;
    context.isFrame = isFrame(item);
    return context;
}

layer_tree::ItemContext CanvasLayersView::selectionContext() const {
    const auto& session = m_store.designEditorSession();
    // Without a selection a default Uuid stands in as the item. The snapshot is a pointer into the
    // store's session, so the context is for use at once and not for keeping.
    return {m_store.selectedItemID().value_or(Uuid()), true, m_store.selectedItemID(), session.itemID(),
            session.snapshot() ? &*session.snapshot() : nullptr};
}

void CanvasLayersView::reload() {
    // A direct call takes over a reload still waiting, and a change published from here on can
    // schedule the next one.
    m_pendingReload.disconnect();
    m_pages.reload();
    const auto& model = m_store.model();
    m_section.setCount(static_cast<int>(model.selectedItemCount()));

    auto selected = selectionContext();
    auto key = layer_tree::selectionRevealKey(selected);
    bool hasPath = !layer_tree::selectionPath(selected).empty();
    m_section.reveal(hasPath ? std::optional<std::string>(joined(key)) : std::nullopt);
    // Each selection is revealed once, so later reloads with the same key leave the scroll
    // position and the trees the user has closed alone. While unmapped the key is not recorded and
    // the reveal stays due.
    if (key != m_revealKey && get_mapped()) {
        m_revealKey = key;
        layer_tree::expandToSelection(selected, m_collapse);
        // The rows down to the selection are made, to be scrolled to.
        std::size_t position = 0;
        for (const auto& item : model.selectedItems()) {
            if (selected.selectedItem == item.id) {
                // Grows the limit and never shrinks it: with a step of 50 and the item at position
                // 120, a limit of 100 becomes 170, while one of 300 stays.
                m_rowLimit = std::max(m_rowLimit, position + kRowsPerStep);
                break;
            }
            ++position;
        }
        m_pendingReveal.disconnect();
        // At the next frame's painting, once the rows opened here are placed.
        if (auto clock = get_frame_clock(); clock && hasPath) {
            // revealSelection() disconnects this itself, so it runs for one paint. The queued draw
            // makes sure that a paint comes even if no row changed.
            m_pendingReveal = clock->signal_paint().connect([this] { revealSelection(); });
            queue_draw();
        }
    }

    // Every item shown has a row of its own, so no more items than rows are
    // read; read where they lie, as a large page would cost a copy each time.
    std::vector<const CanvasNode*> items;
    for (const auto& item : model.selectedItems()) {
        if (items.size() >= m_rowLimit) break;
        items.push_back(&item);
    }
    auto contents = rowContents(items, m_rowLimit);
    if (contents != m_shownContents) rebuildRows(items, std::move(contents));
    // Runs even when no row was rebuilt, since selection, hover and drop outline are not part of
    // the row contents.
    updateRowStates(items);
}

void CanvasLayersView::showMoreRows() {
    // Fewer rows than the limit means the last pass reached the end of the items. Otherwise the
    // limit grows from the rows really made; repeated calls before the reload arrive at the same
    // number and do not add up.
    if (m_rows.size() < m_rowLimit) return;
    m_rowLimit = m_rows.size() + kRowsPerStep;
    scheduleReload();
}

std::vector<LayerRowContent> CanvasLayersView::rowContents(const std::vector<const CanvasNode*>& items,
                                                           std::size_t limit) const {
    std::vector<LayerRowContent> contents;
    for (const auto* shown : items) {
        const CanvasNode& item = *shown;
        // The limit is tested between items, so an open tree is added whole: with a limit of 100
        // and 95 rows so far, an item with 20 visible layers brings the list to 116.
        if (contents.size() >= limit) break;
        auto context = contextOf(item);
        const auto* expanded = layer_tree::expandedSnapshot(context, m_collapse);
        LayerRowContent row{.identifier = layer_tree::frameRowID(item.id),
                            .icon = std::string(iconSymbol(item)),
                            .title = item.title};
        // Left unset when there is nothing to disclose, which toggleFrame() tells apart from an
        // open row.
        if (layer_tree::hasDisclosure(context)) row.collapsed = expanded == nullptr;
        if (auto secondary = secondaryIconSymbol(item)) row.secondaryIcon = std::string(*secondary);
        contents.push_back(std::move(row));
        if (!expanded) continue;
        for (auto index : layer_tree::visibleLayers(*expanded, context.isFrame, m_collapse.layers)) {
            const auto& layer = expanded->layers[index];
            // The padding puts a layer of depth 0 one step in from its item, (0 + 1) * 14 + 6 = 20
            // pixels, and one of depth 2 at 3 * 14 + 6 = 48.
            LayerRowContent layerRow{.identifier = layer_tree::layerRowID(item.id, layer.id),
                                     .nested = true,
                                     .leadingPadding =
                                         static_cast<int>(layer.depth + 1) * kLayerIndent + kRowPadding,
                                     .icon = std::string(layer_tree::layerIcon(layer.tag)),
                                     .title = layer.name,
                                     .locked = layer.effectiveLocked,
                                     .hidden = layer.hidden,
                                     .dragPayload = layer_tree::dragPayload(item.id, layer.id)};
            // Layers are open by default; the set holds the ids of closed ones.
            if (layer.hasChildren) layerRow.collapsed = m_collapse.layers.contains(layer.id);
            contents.push_back(std::move(layerRow));
        }
    }
    return contents;
}

void CanvasLayersView::rebuildRows(const std::vector<const CanvasNode*>& items,
                                   std::vector<LayerRowContent> contents) {
    // Rows that still show what they showed stay, so showing more rows only
    // adds them; the item rows after them are given what they show now while
    // they can show it in place, so another page or document costs few new rows.
    auto kept = static_cast<std::size_t>(std::ranges::mismatch(m_shownContents, contents).in1 -
                                         m_shownContents.begin());
    // The lists are compared from the front, so the first difference ends the kept run. From [A,
    // B, C] to [A, X, C] kept is 1; if the old rows can show X and C in place, reusable is 3 and
    // no widget is made.
    kept = std::min(kept, m_rows.size());
    auto reusable = kept;
    while (reusable < std::min(m_rows.size(), contents.size()) &&
           m_rows[reusable]->canShow(contents[reusable]))
        ++reusable;
    // The rows are managed by the box, so taking them out gives them up; m_rows is cut right
    // after, to keep no pointers to them.
    for (auto index = reusable; index < m_rows.size(); ++index)
        m_section.content().remove(*m_rows[index]);
    m_rows.resize(reusable);
    std::size_t next = 0;
    auto add = [&](LayerRowView* row) {
        m_section.content().append(*row);
        m_rows.push_back(row);
    };
    for (const auto* shown : items) {
        const CanvasNode& item = *shown;
        if (next >= contents.size()) break;
        std::string layerPrefix = layer_tree::layerRowID(item.id, "");
        // A row below kept still stands for the same item, so its handlers hold. One between kept
        // and reusable moves to another item and needs new content and new handlers; from reusable
        // on, rows are made afresh.
        if (next >= kept && next < reusable) {
            m_rows[next]->setContent(contents[next]);
            wireItemRow(*m_rows[next], item);
        } else if (next >= reusable) {
            auto* row = Gtk::make_managed<LayerRowView>(contents[next]);
            wireItemRow(*row, item);
            add(row);
        }
        ++next;
        // An item's layers share its prefix, so the first identifier without it is the next item's
        // row.
        for (; next < contents.size() && contents[next].identifier.starts_with(layerPrefix); ++next) {
            if (next < reusable) continue;
            auto* layerRow = Gtk::make_managed<LayerRowView>(contents[next]);
            wireLayerRow(*layerRow, item, contents[next].identifier.substr(layerPrefix.size()));
            add(layerRow);
        }
    }
    m_shownContents = std::move(contents);
}

void CanvasLayersView::wireItemRow(LayerRowView& row, const CanvasNode& item) {
    // The handlers capture the id and not the node, which may be gone from the model by the time
    // they run.
    Uuid id = item.id;
    row.onActivate = [this, id](bool shift) { activateItem(id, shift); };
    row.onDisclosure = [this, id] { toggleFrame(id); };
    row.onHover = [this, id](bool inside) { hover(id, std::nullopt, inside); };
    row.onDrop = [this, id](const std::vector<std::string>& dropped, double) {
        return layer_moves::dropOnItem(m_store, dropped, id);
    };
    row.menu().addItem("Export HTML\u2026", [this, id] {
        // The export takes no id but works on the canvas selection, so the item is selected first.
        m_store.canvasView().select(id, true);
        m_store.exportCanvasSelection();
    });
    row.menu().addItem("Delete", [this, id] { deleteItem(id); });
}

void CanvasLayersView::wireLayerRow(LayerRowView& row, const CanvasNode& item, std::string layerID) {
    Uuid id = item.id;
    row.onActivate = [this, layerID](bool) { m_store.sendDesignEditorCommand("select", {{"id", layerID}}); };
    row.onDisclosure = [this, layerID] { toggleLayer(layerID); };
    row.onHover = [this, id, layerID](bool inside) { hover(id, layerID, inside); };
    row.onDragOver = [this, layerID](bool over) { setDropTarget(layerID, over); };
    row.onDrop = [this, id, layerID](const std::vector<std::string>& dropped, double y) {
        // The tag is looked up at the drop, as the tree may have changed since the row was wired.
        // If the snapshot or the layer is gone, the tag stays empty.
        const auto& snapshot = m_store.designEditorSession().snapshot();
        std::string tag;
        if (auto index = snapshot ? layerIndex(*snapshot, layerID) : std::nullopt)
            tag = snapshot->layers[*index].tag;
        return layer_moves::dropOnLayer(m_store, dropped, id, layerID, layer_tree::dropPlacement(y, tag));
    };
}

void CanvasLayersView::updateRowStates(const std::vector<const CanvasNode*>& items) {
    const auto& session = m_store.designEditorSession();
    auto canvasSelection = m_store.canvasView().selectedNodeIDs();
    std::size_t next = 0;
    for (const auto* shown : items) {
        const CanvasNode& item = *shown;
        if (next >= m_rows.size()) return;
        auto context = contextOf(item);
        // Hovering a layer sets both ids, and the highlight then belongs to the layer's row; the
        // item's own row needs an absent or empty layer id.
        bool itemHovered =
            session.hoveredItemID() == item.id && session.hoveredLayerID().value_or("").empty();
        m_rows[next++]->setState(layer_tree::itemRowSelected(context, canvasSelection), itemHovered);
        std::string layerPrefix = layer_tree::layerRowID(item.id, "");
        while (next < m_rows.size() && m_rows[next]->content().identifier.starts_with(layerPrefix)) {
            auto& row = *m_rows[next++];
            std::string layerID = layerIDOf(row);
            // The row is already counted in next, so skipping it keeps the walk in step; it keeps
            // the state it last had.
            if (!context.snapshot) continue;
            const auto& snapshot = *context.snapshot;
            bool selected = std::ranges::count(snapshot.selectedIDs, layerID) > 0;
            bool hovered = session.hoveredItemID() == item.id && session.hoveredLayerID() == layerID;
            row.setState(selected, hovered);
            row.setDropOutline(m_dropTarget == layerID);
            // Which neighbours a layer has can change while its row stays the same.
            row.menu().clear();
            auto index = layerIndex(snapshot, layerID);
            bool frame = context.isFrame;
            for (auto [title, offset] : {std::pair{"Move up", -1}, std::pair{"Move down", 1}}) {
                // An entry without a neighbour on its side, or whose layer is no longer in the
                // snapshot, stays in the menu but is disabled.
                bool enabled = index && layer_tree::adjacentLayer(snapshot, *index, frame, offset);
                row.menu().addItem(
                    title,
                    [this, id = item.id, layerID, frame, offset] {
                        // The menu may be used after the tree has changed, so the current snapshot
                        // is read and the layer found again; if either is missing, nothing moves.
                        const auto& current = m_store.designEditorSession().snapshot();
                        if (!current) return;
                        if (auto at = layerIndex(*current, layerID))
                            layer_moves::moveAdjacent(m_store, *current, *at, id, frame, offset);
                    },
                    enabled);
            }
        }
    }
}

// Null for a row that has not been made, such as one beyond the row limit.
LayerRowView* CanvasLayersView::row(const std::string& identifier) const {
    auto found =
        std::ranges::find_if(m_rows, [&](auto* row) { return row->content().identifier == identifier; });
    return found == m_rows.end() ? nullptr : *found;
}

void CanvasLayersView::toggleFrame(const Uuid& item) {
    // Anything but a row shown open counts as collapsed, so an item without a disclosure, or
    // without a row, takes the opening branch too.
    bool collapsed = std::ranges::none_of(m_shownContents, [&](const auto& content) {
        return content.identifier == layer_tree::frameRowID(item) && content.collapsed == false;
    });
    if (collapsed) {
        m_collapse.frames.erase(item);
        // A tree is shown only for the selected item.
        if (m_store.selectedItemID() != item) m_store.canvasView().selectFrame(item);
    } else {
        m_collapse.frames.insert(item);
    }
    scheduleReload();
}

void CanvasLayersView::toggleLayer(const std::string& layerID) {
    // erase() returns the number of ids removed: 1 means the layer was closed and now opens, 0
    // means it was open and is added as closed.
    if (!m_collapse.layers.erase(layerID)) m_collapse.layers.insert(layerID);
    scheduleReload();
}

void CanvasLayersView::activateItem(const Uuid& item, bool shift) {
    auto& canvas = m_store.canvasView();
    if (!shift) {
        canvas.selectFrame(item);
        return;
    }
    // Shift toggles the item in a copy of the selection: with {A, B} selected, B leaves {A} and C
    // gives {A, B, C}.
    auto selection = canvas.selectedNodeIDs();
    if (!selection.erase(item)) selection.insert(item);
    canvas.setCanvasSelection(selection);
}

void CanvasLayersView::deleteItem(const Uuid& item) {
    m_store.canvasView().select(item, true);
    // The delete works on the canvas selection, so it stops here if the item could not be
    // selected.
    if (m_store.canvasView().selectedNodeIDs().empty()) return;
    m_store.deleteCanvasSelection();
}

void CanvasLayersView::hover(const Uuid& item, const std::optional<std::string>& layer, bool active) {
    const auto& session = m_store.designEditorSession();
    if (!active) {
        // A late exit never clears the hover another row has set since.
        if (session.hoveredItemID() != item || session.hoveredLayerID() != layer) return;
        clearHover();
        return;
    }
    m_store.setLayerHover(item, layer);
    m_store.canvasView().hoverLayerFromSidebar(item, layer);
}

// Undoes both halves of hover(), the canvas's and the store's.
void CanvasLayersView::clearHover() {
    m_store.canvasView().hoverLayerFromSidebar(std::nullopt, std::nullopt);
    m_store.setLayerHover(std::nullopt, std::nullopt);
}

void CanvasLayersView::setDropTarget(const std::string& layerID, bool over) {
    // Only the current target can clear itself. If a drag from B to C reports entering C first,
    // the late leave of B finds C as the target and changes nothing.
    if (over)
        m_dropTarget = layerID;
    else if (m_dropTarget == layerID)
        m_dropTarget.reset();
    else
        return;
    for (auto* row : m_rows)
        if (row->content().nested) row->setDropOutline(m_dropTarget == layerIDOf(*row));
}

void CanvasLayersView::revealSelection() {
    m_pendingReveal.disconnect();
    // Between scheduling and this paint the view may have been hidden or the selection dropped.
    if (!get_mapped()) return;
    auto selected = selectionContext();
    if (!selected.selectedItem) return;
    std::optional<HTMLCanvasKind> kind;
    if (auto item = m_store.selectedItem()) kind = item->canvasKind;
    auto target = layer_tree::revealTarget(selected, kind);
    if (target && m_onReveal) m_onReveal(*target);
}

void CanvasLayersView::scrollIntoView(Gtk::ScrolledWindow& scroller, Gtk::Widget& row) {
    // Measured from the top of the visible part, which the scroller's viewport is.
    auto* visible = scroller.get_child();
    double x = 0, top = 0;
    if (!visible || !row.translate_coordinates(*visible, 0, 0, x, top)) return;
    auto adjustment = scroller.get_vadjustment();
    // Scrolls just far enough. With a page of 400, a top of -30 scrolls up by 30; a top of 390 and
    // a height of 28 give a bottom of 418 and scroll down by 18. A row wholly in view moves
    // nothing.
    double bottom = top + row.get_height();
    double page = adjustment->get_page_size();
    if (top < 0)
        adjustment->set_value(adjustment->get_value() + top);
    else if (bottom > page)
        adjustment->set_value(adjustment->get_value() + bottom - page);
}

} // namespace morvex
