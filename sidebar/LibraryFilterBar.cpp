/*
 * Builds the info row and the search field once, then lets reload() copy the store's state into
 * them. Typing and "Clear" change only the store; hiding, titles and chips follow from reload(),
 * which compares before it touches the chips or the search text.
 */
#include "sidebar/LibraryFilterBar.h"

#include "inspector/InspectorStyle.h"
#include "inspector/SymbolImage.h"
#include "sidebar/LibrarySidebarStyle.h"
#include "sidebar/TagChip.h"
#include "store/AppStore.h"

#include <gtkmm/scrolledwindow.h>

namespace morvex {

using namespace library_views;

LibraryFilterBar::LibraryFilterBar(AppStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_store(store) {
    installStyle();
    set_margin_start(14);
    set_margin_end(14);
    set_margin_bottom(14);

    m_infoRow.add_css_class("library-info-row");
    m_infoRow.set_valign(Gtk::Align::CENTER);
    m_branch.append(*makeSymbolImage("arrow.triangle.branch", 11));
    m_branchName.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    m_branchName.set_single_line_mode(true);
    m_branch.append(m_branchName);
    m_branch.set_valign(Gtk::Align::CENTER);
    m_infoRow.append(m_branch);
    // The empty expanding box takes the spare width and pushes the tag button and "Clear" to the
    // right end.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    m_infoRow.append(*spacer);

    auto& tagsLabel = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    tagsLabel.append(*makeSymbolImage("line.3.horizontal.decrease", 11));
    tagsLabel.append(m_tagsTitle);
    tagsLabel.append(*makeSymbolImage("chevron.down", 8));
    m_tags.set_child(tagsLabel);
    m_tags.set_has_frame(false);
    // A menu button with its own child draws an arrow only when told to, so the chevron in the
    // label stays the only one.
    m_tags.set_always_show_arrow(false);
    m_tags.add_css_class("library-plain");
    m_tags.set_tooltip_text("Filter stories by tag");
    m_tags.set_valign(Gtk::Align::CENTER);

    auto& scroller = *Gtk::make_managed<Gtk::ScrolledWindow>();
    // No sideways scrolling: the content has to fit the width, which makes the hint wrap, and a
    // long list of chips scrolls vertically.
    scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller.set_overlay_scrolling(false);
    scroller.set_size_request(250, 280);
    auto& popoverContent = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    popoverContent.set_margin(14);
    popoverContent.append(makeLabel("Filter by tag", {"library-popover-title"}));
    auto& hint = makeLabel("Click to include, again to exclude, again to clear.", {"library-caption"},
                           Pango::EllipsizeMode::NONE);
    hint.set_wrap(true);
    hint.set_single_line_mode(false);
    popoverContent.append(hint);
    popoverContent.append(m_chips);
    scroller.set_child(popoverContent);
    m_tagPopover.set_child(scroller);
    m_tagPopover.add_css_class(InspectorStyle::kDarkScheme);
    m_tags.set_popover(m_tagPopover);
    m_infoRow.append(m_tags);

    m_clear.set_label("Clear");
    m_clear.set_has_frame(false);
    m_clear.add_css_class("library-plain");
    m_clear.set_tooltip_text("Clear search and tag filters");
    m_clear.set_valign(Gtk::Align::CENTER);
    m_clear.signal_clicked().connect([this] { m_store.clearFilters(); });
    m_infoRow.append(m_clear);
    append(m_infoRow);

    // The store gets the text first, so onSearchTyped can already read the new filter. The
    // callback is optional and is checked before the call.
    m_search.onChanged = [this](const std::string& text) {
        m_store.setSearchText(text);
        if (onSearchTyped) onSearchTyped();
    };
    append(m_search);
    // Comes last, since it sets the visibility and texts of widgets put together above.
    reload();
}

bool LibraryFilterBar::hasFilters() const {
    return !m_store.includedTags().empty() || !m_store.excludedTags().empty() ||
           !m_store.searchText().empty();
}

void LibraryFilterBar::reload() {
    const auto& branch = m_store.currentBranch();
    const auto& tags = m_store.catalog().allTags;
    bool filtered = hasFilters();

    // The row goes away only when all its parts would be hidden. With no branch and no tags but
    // "but" in the search, it stays and shows "Clear" alone.
    m_infoRow.set_visible(branch || !tags.empty() || filtered);
    m_branch.set_visible(branch.has_value());
    m_branchName.set_text(branch.value_or(""));
    m_branch.set_tooltip_text(branch.value_or(""));
    m_tags.set_visible(!tags.empty());
    m_tagsTitle.set_text(TagChip::filterTitle(m_store));
    m_clear.set_visible(filtered);

    // Typing in the search field changes none of the chips.
    auto chipsShow = std::make_tuple(tags, m_store.includedTags(), m_store.excludedTags());
    // m_chipsShow starts out empty, so the first reload always differs, even when there are no
    // tags. After that, the chips are rebuilt only when the catalog's tags or either tag set
    // change.
    if (m_chipsShow != chipsShow) {
        m_chipsShow = std::move(chipsShow);
        // Each removal makes the next chip the first child, so the loop ends with an empty box.
        while (auto* chip = m_chips.get_first_child())
            m_chips.remove(*chip);
        for (const auto& tag : tags)
            m_chips.append(*Gtk::make_managed<TagChip>(m_store, tag));
    }

    // After typing, the store already holds the field's text and the field is left alone. It is
    // written only when the text changed elsewhere, as when the filters are cleared.
    if (m_search.text() != m_store.searchText()) m_search.setText(m_store.searchText());
}

} // namespace morvex
