#include "sidebar/LibraryRowViews.h"

namespace morvex {

namespace {

// A section's margins in the list, and the gap that closes an open section's body.
constexpr int kSectionSideMargin = 12;
constexpr int kSectionEndGap = 14;

std::unique_ptr<SidebarSectionHeader> makeSectionHeader() {
    auto header = std::make_unique<SidebarSectionHeader>("", 0, "", true);
    header->set_margin_start(kSectionSideMargin);
    header->set_margin_end(kSectionSideMargin);
    return header;
}

// The header shows the section's open flag as the list keeps it; a click
// flips the flag and asks the list to fold or show the section's rows.
void bindSectionHeader(SidebarSectionHeader& header, const LibraryRow& row,
                       const LibraryRowViews::ToggleSection& toggle) {
    header.onChange(nullptr);
    header.setTitle(row.title);
    header.setCount(static_cast<int>(row.count));
    header.setExpanded(row.expanded);
    header.set_margin_top(row.afterOpenSection ? kSectionEndGap : 0);
    header.onChange([toggle, name = row.title] { toggle(name); });
}

} // namespace

LibraryRowViews::LibraryRowViews(AppStore& store, ComponentRowView::Toggle toggleComponent,
                                 ToggleSection toggleSection)
    : m_store(store), m_toggleComponent(std::move(toggleComponent)),
      m_toggleSection(std::move(toggleSection)) {}

template <typename View, typename Make>
View& LibraryRowViews::viewFor(Gtk::ListItem& item, Kind<View>& kind, Make make) {
    auto* view = dynamic_cast<View*>(item.get_child());
    if (!view) {
        item.unset_child();
        if (!kind.spare.empty()) {
            view = kind.spare.back();
            kind.spare.pop_back();
        } else {
            view = kind.owned.emplace_back(make()).get();
            // A list item going away drops its widget without a word to the
            // factory (its teardown finds no child), so the widget says it.
            view->property_parent().signal_changed().connect([view, &spare = kind.spare] {
                if (!view->get_parent()) spare.push_back(view);
            });
        }
        item.set_child(*view);
    }
    // The list item's own widget, hidden while it showed no row (the list
    // view may hand it on to another item).
    if (auto* shownIn = view->get_parent()) shownIn->set_visible(true);
    return *view;
}

void LibraryRowViews::bindSpare(Gtk::ListItem& item) {
    Gtk::Widget* child = item.get_child();
    if (auto* component = dynamic_cast<ComponentRowView*>(child))
        component->clear();
    else if (auto* story = dynamic_cast<StoryRowView*>(child))
        story->clear();
    else
        child = &viewFor(item, m_spares, [] { return std::make_unique<SpareView>(); });
    // Hidden, the item takes no height and is no list item to assistive
    // technologies.
    if (auto* shownIn = child->get_parent()) shownIn->set_visible(false);
}

void LibraryRowViews::bind(Gtk::ListItem& item, const LibraryRow& row) {
    switch (row.kind) {
    case LibraryRow::Kind::orphanHeader:
        viewFor(item, m_orphanHeaders, [] { return std::make_unique<OrphanHeaderView>(); });
        return;
    case LibraryRow::Kind::orphan:
        viewFor(item, m_orphans, [this] { return std::make_unique<OrphanRowView>(m_store); }).bind(row);
        return;
    case LibraryRow::Kind::sectionHeader:
        bindSectionHeader(viewFor(item, m_sectionHeaders, makeSectionHeader), row, m_toggleSection);
        return;
    case LibraryRow::Kind::component:
        viewFor(item, m_components, [this] {
            return std::make_unique<ComponentRowView>(m_store, m_toggleComponent);
        }).bind(row);
        return;
    case LibraryRow::Kind::story:
        viewFor(item, m_stories, [this] { return std::make_unique<StoryRowView>(m_store); }).bind(row);
        return;
    }
}

} // namespace morvex
