#include "sidebar/LibraryComponentList.h"

#include "platform/ViewUpdatePriority.h"
#include "sidebar/LibrarySidebarStyle.h"

#include <algorithm>
#include <glibmm/main.h>

namespace morvex {

namespace {

// Past this many rows replaced at once, the list shows its top again.
constexpr std::size_t kLargestChangeInPlace = 256;

} // namespace

LibraryComponentList::LibraryComponentList(AppStore& store)
    : m_store(store), m_views(
                          store, [this](const std::string& title, bool all) { toggleComponent(title, all); },
                          [this](const std::string& name) { toggleSection(name); }),
      m_list(m_rows, m_views) {
    library_views::installStyle();
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_vexpand(true);
    set_hexpand(true);
    m_list.add_css_class("library-list");
    library_views::setAccessibleLabel(m_list, "Components");
    set_child(m_list);
}

LibraryComponentList::~LibraryComponentList() {
    m_pendingReload.disconnect();
}

void LibraryComponentList::reload() {
    m_pendingReload.disconnect();
    update(buildLibraryRows(m_store, m_state, m_rowCache));
}

void LibraryComponentList::reloadSoon() {
    if (m_pendingReload.connected()) return;
    m_pendingReload = Glib::signal_idle().connect(
        [this] {
            reload();
            return false;
        },
        kViewUpdatePriority);
}

void LibraryComponentList::scrollToTop() {
    get_vadjustment()->set_value(0);
}

void LibraryComponentList::toggleComponent(const std::string& title, bool allComponents) {
    auto& expanded = m_state.expandedComponents;
    if (allComponents)
        expanded = expanded.contains(title) ? std::set<std::string>{} : allComponentTitles(m_store);
    else if (!expanded.erase(title))
        expanded.insert(title);
    reloadSoon();
}

void LibraryComponentList::toggleSection(const std::string& name) {
    if (!m_state.collapsedSections.erase(name)) m_state.collapsedSections.insert(name);
    reloadSoon();
}

void LibraryComponentList::update(std::vector<LibraryRow> rows) {
    // Only the changed stretch between an equal head and an equal tail
    // changes: typing, expanding or one count changing leaves the rest bound.
    auto shown = m_rows->get_n_items();
    std::size_t head = 0;
    while (head < shown && head < rows.size() && m_rows->get_item(head)->row() == rows[head])
        ++head;
    std::size_t tail = 0;
    while (tail < shown - head && tail < rows.size() - head &&
           m_rows->get_item(shown - 1 - tail)->row() == rows[rows.size() - 1 - tail])
        ++tail;
    std::size_t removed = shown - head - tail;
    std::size_t added = rows.size() - head - tail;
    if (added == 0 && removed == 0) return;

    // The stretch's items take the new rows in place, so that what follows
    // the rows by their items keeps following them.
    std::size_t kept = std::min(removed, added);
    for (std::size_t index = head; index < head + kept; ++index)
        m_rows->get_item(index)->setRow(std::move(rows[index]));
    // Items of removed rows wait for rows to come: a key that narrows the
    // list and the one that widens it again make and drop no objects.
    for (std::size_t index = head + kept; index < head + removed; ++index) {
        auto item = m_rows->get_item(index);
        item->setRow({});
        m_spareItems.push_back(std::move(item));
    }
    std::vector<Glib::RefPtr<LibraryRowItem>> extra;
    extra.reserve(added - kept);
    for (std::size_t index = head + kept; index < head + added; ++index) {
        if (m_spareItems.empty()) {
            extra.push_back(LibraryRowItem::create(std::move(rows[index])));
            continue;
        }
        extra.push_back(std::move(m_spareItems.back()));
        m_spareItems.pop_back();
        extra.back()->setRow(std::move(rows[index]));
    }
    if (removed > kept || !extra.empty()) m_rows->splice(head + kept, removed - kept, extra);
    // Most rows are new: the list starts over at its top.
    m_list.rowsChanged(head, removed, added, removed >= kLargestChangeInPlace);
}

} // namespace morvex
