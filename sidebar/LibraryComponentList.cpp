#include "sidebar/LibraryComponentList.h"

#include "platform/ViewUpdatePriority.h"
#include "sidebar/LibrarySidebarStyle.h"

#include <algorithm>
#include <glibmm/main.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>

namespace morvex {

namespace {

// Past this many rows replaced at once, the list shows its top again.
constexpr std::size_t kLargestChangeInPlace = 256;
// The list view keeps list items for about this many rows around the ones on
// screen; spare places stay within them, so none of them counts in the
// list's scrolled height.
constexpr std::size_t kPlacesKept = 200;

} // namespace

LibraryComponentList::LibraryComponentList(AppStore& store)
    : m_store(store), m_views(
                          store, [this](const std::string& title, bool all) { toggleComponent(title, all); },
                          [this](const std::string& name) { toggleSection(name); }) {
    library_views::installStyle();
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_vexpand(true);
    set_hexpand(true);

    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        item->set_activatable(false);
        item->set_selectable(false);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto row = std::dynamic_pointer_cast<LibraryRowItem>(item->get_item());
        if (!row) return;
        row->setShownBy(item.get());
        showPlace(*item, *row);
    });
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto row = std::dynamic_pointer_cast<LibraryRowItem>(item->get_item());
        if (row && row->shownBy() == item.get()) row->setShownBy(nullptr);
    });
    m_list.set_factory(factory);
    m_list.set_model(Gtk::NoSelection::create(m_places));
    m_list.add_css_class("library-list");
    library_views::setAccessibleLabel(m_list, "Components");
    set_child(m_list);
}

LibraryComponentList::~LibraryComponentList() {
    m_pendingReload.disconnect();
    // The list items let go of their widgets while the widgets' owner is there.
    m_list.set_model({});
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

    // The stretch's items take the new rows in place: the list view makes a
    // new widget for every item it is given, and rebinding one is far cheaper.
    std::size_t kept = std::min(removed, added);
    for (std::size_t index = head; index < head + kept; ++index)
        m_rows->get_item(index)->setRow(std::move(rows[index]));
    std::vector<Glib::RefPtr<LibraryRowItem>> extra;
    extra.reserve(added - kept);
    for (std::size_t index = head + kept; index < head + added; ++index)
        extra.push_back(LibraryRowItem::create(std::move(rows[index])));
    if (removed > kept || !extra.empty()) m_rows->splice(head + kept, removed - kept, extra);
    updatePlaces(head, removed, added);
    // Most rows are new: the list starts over at its top.
    if (removed >= kLargestChangeInPlace) scrollToTop();
}

void LibraryComponentList::updatePlaces(std::size_t first, std::size_t removed, std::size_t added) {
    std::size_t kept = std::min(removed, added);
    std::size_t places = m_places->get_n_items();
    std::size_t wanted = std::max<std::size_t>(m_rows->get_n_items(), kPlacesKept);
    if (places > kPlacesKept && wanted > kPlacesKept) {
        // No spare places before or after: the places change as the rows did.
        for (std::size_t index = first; index < first + kept; ++index)
            showInPlace(index);
        std::vector<Glib::RefPtr<LibraryRowItem>> extra;
        for (std::size_t index = first + kept; index < first + added; ++index)
            extra.push_back(makePlace(index));
        m_places->splice(first + kept, removed - kept, extra);
        return;
    }
    // Every place from the first change on shows the row that is there now;
    // only places past both the old and the new end come or go.
    std::size_t common = std::min(places, wanted);
    std::size_t last = removed == added ? first + kept : common;
    for (std::size_t index = first; index < last; ++index)
        showInPlace(index);
    std::vector<Glib::RefPtr<LibraryRowItem>> extra;
    for (std::size_t index = common; index < wanted; ++index)
        extra.push_back(makePlace(index));
    if (places > common || !extra.empty()) m_places->splice(common, places - common, extra);
}

Glib::RefPtr<LibraryRowItem> LibraryComponentList::makePlace(std::size_t index) const {
    if (index < m_rows->get_n_items()) return LibraryRowItem::create(m_rows->get_item(index)->row());
    return LibraryRowItem::createSpare();
}

void LibraryComponentList::showInPlace(std::size_t index) {
    auto place = m_places->get_item(index);
    if (index < m_rows->get_n_items())
        place->setRow(m_rows->get_item(index)->row());
    else if (place->isSpare())
        return;
    else
        place->setSpare();
    if (auto* listItem = place->shownBy(); listItem && listItem->get_item() == place)
        showPlace(*listItem, *place);
}

void LibraryComponentList::showPlace(Gtk::ListItem& listItem, const LibraryRowItem& place) {
    if (place.isSpare())
        m_views.bindSpare(listItem);
    else
        m_views.bind(listItem, place.row());
}

} // namespace morvex
