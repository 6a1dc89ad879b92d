/*
 * Keeps a list of row widgets in step with the store's pages and lends one shared text entry to
 * whichever row is being renamed. A reload copies the page ids and titles, then refreshes or
 * rebuilds the rows; both paths end in updateRows, which puts the entry in its row or takes it
 * out. The rename state lives in m_renamingID, and finishing or cancelling clears it before the
 * rows are updated. m_rows and m_shownPages run parallel and are matched by index.
 */
#include "sidebar/CanvasPagesView.h"

#include "document/CanvasModel.h"
#include "inspector/SidebarTreeRow.h"
#include "inspector/SymbolImage.h"
#include "sidebar/LibrarySidebarStyle.h"
#include "store/AppStore.h"

#include <algorithm>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <utility>

namespace morvex {

using namespace library_views;

namespace {

constexpr int kCurrentDotSize = 5;

} // namespace

CanvasPagesView::CanvasPagesView(AppStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_store(store),
      m_section("Pages", true, std::nullopt, static_cast<int>(store.model().pages().size()), {}, 0),
      m_newPage("New page", "plus", [this] { addPage(); }) {
    installStyle();
    set_margin_start(14);
    set_margin_end(14);
    m_section.actions().append(m_newPage);
    m_section.content().append(m_list);
    append(m_section);

    m_nameField.set_placeholder_text("Page name");
    m_nameField.set_has_frame(false);
    m_nameField.set_hexpand(true);
    m_nameField.signal_activate().connect([this] { finishRename(); });
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape) return false;
            cancelRename();
            return true;
        },
        false);
    m_nameField.add_controller(keys);
    auto focus = Gtk::EventControllerFocus::create();
    // Taking the entry out of its row after Return or Escape can fire this as well; finishRename
    // then finds m_renamingID empty and does nothing.
    focus->signal_leave().connect([this] { finishRename(); });
    m_nameField.add_controller(focus);
    reload();
}

void CanvasPagesView::reload() {
    std::vector<std::pair<Uuid, std::string>> pages;
    for (const auto& page : m_store.model().pages())
        pages.emplace_back(page.id, page.title);
    // A rename of a page that is gone ends here without saving, so its draft is not sent to the
    // store under a dead id.
    if (m_renamingID && std::none_of(pages.begin(), pages.end(),
                                     [&](const auto& page) { return page.first == *m_renamingID; }))
        m_renamingID.reset();
    // Ids are compared in order and titles are not: a new title only refreshes the rows, while
    // going from pages A, B to B, A rebuilds them.
    bool samePages = pages.size() == m_shownPages.size() &&
                     std::equal(pages.begin(), pages.end(), m_shownPages.begin(),
                                [](const auto& a, const auto& b) { return a.first == b.first; });
    m_shownPages = std::move(pages);
    m_section.setCount(static_cast<int>(m_shownPages.size()));
    if (samePages)
        updateRows();
    else
        rebuildRows();
}

void CanvasPagesView::rebuildRows() {
    // The entry is a member that outlives the rows, so it leaves its row before that row is
    // dropped. With no parent the cast gives null and nothing is removed.
    if (auto* holder = dynamic_cast<Gtk::Box*>(m_nameField.get_parent())) holder->remove(m_nameField);
    for (auto& row : m_rows)
        m_list.remove(*row.widget);
    m_rows.clear();
    for (const auto& [id, title] : m_shownPages) {
        auto& widget = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        widget.set_margin_start(6);
        widget.set_margin_end(6);
        auto* icon = makeSymbolImage("doc", 11);
        icon->set_size_request(14, -1);
        widget.append(*icon);
        auto& label = makeLabel(title, {"library-layer-title"});
        label.set_hexpand(true);
        label.set_xalign(0);
        widget.append(label);
        auto& dot = *Gtk::make_managed<Gtk::Box>();
        dot.set_size_request(kCurrentDotSize, kCurrentDotSize);
        dot.set_valign(Gtk::Align::CENTER);
        dot.add_css_class("library-current-page");
        widget.append(dot);

        auto click = Gtk::GestureClick::create();
        click->set_button(GDK_BUTTON_PRIMARY);
        // A double click arrives as a press with count 1 and then one with count 2, so the page is
        // shown first and renamed second.
        click->signal_pressed().connect([this, pageID = id](int presses, double, double) {
            if (presses == 2)
                beginRename(pageID);
            else if (presses == 1)
                switchPage(pageID);
        });
        widget.add_controller(click);
        auto menu = std::make_unique<LibraryContextMenu>(widget);
        menu->addItem("Rename", [this, pageID = id] { beginRename(pageID); });
        // The last argument is false for a sole page. It stays right because a change in the
        // number of pages rebuilds the rows.
        menu->addItem(
            "Delete", [this, pageID = id] { m_store.deletePage(pageID); }, m_shownPages.size() > 1);
        m_list.append(widget);
        m_rows.push_back({id, &widget, &label, std::move(menu)});
    }
    updateRows();
}

void CanvasPagesView::updateRows() {
    const auto& current = m_store.model().selectedPageID();
    for (std::size_t index = 0; index < m_rows.size(); ++index) {
        auto& row = m_rows[index];
        const auto& title = m_shownPages[index].second;
        bool isCurrent = row.pageID == current;
        row.title->set_text(title);
        setAccessibleLabel(*row.widget, title);
        gtk_accessible_update_state(GTK_ACCESSIBLE(row.widget->gobj()), GTK_ACCESSIBLE_STATE_SELECTED,
                                    isCurrent ? TRUE : FALSE, -1);
        // The dot was appended last and the entry goes in right after the title, so the last child
        // is still the dot during a rename.
        row.widget->get_last_child()->set_visible(isCurrent);
        applySidebarTreeRow(*row.widget, isCurrent, false);
        bool renaming = m_renamingID == row.pageID;
        row.title->set_visible(!renaming);
        // An entry already in this row is left alone, so a reload in the middle of typing does not
        // cost it the focus.
        if (renaming && m_nameField.get_parent() != row.widget) {
            if (auto* holder = dynamic_cast<Gtk::Box*>(m_nameField.get_parent())) holder->remove(m_nameField);
            row.widget->insert_child_after(m_nameField, *row.title);
        } else if (!renaming && m_nameField.get_parent() == row.widget) {
            row.widget->remove(m_nameField);
        }
    }
}

void CanvasPagesView::addPage() {
    finishRename();
    m_store.addPage();
}

void CanvasPagesView::beginRename(const Uuid& pageID) {
    // An earlier rename is saved first, since both would use the same entry and its text is about
    // to be replaced.
    finishRename();
    for (const auto& [id, title] : m_shownPages)
        if (id == pageID) {
            m_nameField.set_text(title);
            m_renamingID = pageID;
        }
    // An id that is not among the shown pages leaves m_renamingID empty, and nothing is opened.
    if (!m_renamingID) return;
    // The entry has to be inside a visible row before it can take the focus, so the rows are
    // updated first.
    updateRows();
    m_nameField.grab_focus();
    m_nameField.select_region(0, -1);
}

void CanvasPagesView::finishRename() {
    if (!m_renamingID) return;
    // The id is taken and the state cleared before updateRows, because removing the focused entry
    // can call this method again. That inner call returns at once, and the name is stored a single
    // time.
    auto id = *std::exchange(m_renamingID, std::nullopt);
    std::string draft = m_nameField.get_text();
    updateRows();
    m_store.renamePage(id, draft);
}

void CanvasPagesView::cancelRename() {
    if (!std::exchange(m_renamingID, std::nullopt)) return;
    updateRows();
}

void CanvasPagesView::switchPage(const Uuid& pageID) {
    if (m_renamingID) return;
    m_store.switchPage(pageID);
}

} // namespace morvex
