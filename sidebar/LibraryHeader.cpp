/*
 * Lays out the document name, spinner, outdated badge and two icon buttons in one line, and
 * reload() sets them from the store. The buttons only call the store, so the line shows a new
 * state when reload() runs again. A load phase other than idle shows the spinner and blocks both
 * refreshing buttons.
 */
#include "sidebar/LibraryHeader.h"

#include "sidebar/LibrarySidebarStyle.h"
#include "store/AppStore.h"

namespace morvex {

LibraryHeader::LibraryHeader(AppStore& store)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), m_store(store),
      m_refresh("Refresh all stories and live previews", "arrow.clockwise",
                [&store] { store.refreshCatalog(); }),
      m_collapse("Collapse sidebar", "sidebar.leading", [&store] { store.showLibrarySidebar(false); }) {
    library_views::installStyle();
    set_margin_start(14);
    set_margin_end(14);
    // At least 43 pixels high; -1 leaves the width to the content.
    set_size_request(-1, 43);
    set_valign(Gtk::Align::FILL);

    m_name.add_css_class("library-doc-name");
    m_name.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    m_name.set_single_line_mode(true);
    m_name.set_xalign(0);
    // The name takes the spare width, which keeps the other widgets at the right end.
    m_name.set_hexpand(true);
    m_name.set_margin_end(8);
    m_name.set_valign(Gtk::Align::CENTER);
    append(m_name);

    m_spinner.set_valign(Gtk::Align::CENTER);
    append(m_spinner);

    m_outdated.set_child(m_badge);
    m_outdated.set_has_frame(false);
    m_outdated.add_css_class("library-plain");
    m_outdated.set_tooltip_text("Refresh outdated components and story index");
    m_outdated.set_valign(Gtk::Align::CENTER);
    m_outdated.signal_clicked().connect([this] { m_store.refreshOutdated(); });
    append(m_outdated);

    m_refresh.set_valign(Gtk::Align::CENTER);
    append(m_refresh);
    m_collapse.set_valign(Gtk::Align::CENTER);
    append(m_collapse);
    reload();
}

// Outdated components come before a stale index: with a count of 3 and a stale index the title is
// "3 outdated".
std::optional<std::string> LibraryHeader::outdatedTitle(const AppStore& store) {
    if (auto count = store.outdatedCount(); count > 0) return std::to_string(count) + " outdated";
    if (store.catalogIsStale()) return "Index outdated";
    return std::nullopt;
}

void LibraryHeader::reload() {
    auto name = m_store.model().documentDisplayName();
    m_name.set_text(name);
    m_name.set_tooltip_text(name);

    auto phase = m_store.catalogLoadPhase();
    bool busy = phase != AppStore::CatalogLoadPhase::idle;
    m_spinner.set_visible(busy);
    m_spinner.set_spinning(busy);

    auto outdated = outdatedTitle(m_store);
    // The button that holds the badge hides when there is no title. While busy it stays visible
    // but greyed.
    m_outdated.set_visible(outdated.has_value());
    m_badge.setTitle(outdated.value_or(""));
    m_outdated.set_sensitive(!busy);

    // Refreshing needs a known Storybook address as well as an idle phase.
    m_refresh.setEnabled(m_store.knownStorybookURL().has_value() && !busy);
}

} // namespace morvex
