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
    header.set_margin_top(LibraryRowViews::gapAbove(row));
    header.onChange([toggle, name = row.title] { toggle(name); });
}

} // namespace

LibraryRowViews::LibraryRowViews(AppStore& store, ComponentRowView::Toggle toggleComponent,
                                 ToggleSection toggleSection)
    : m_store(store), m_toggleComponent(std::move(toggleComponent)),
      m_toggleSection(std::move(toggleSection)) {}

std::unique_ptr<Gtk::Widget> LibraryRowViews::make(LibraryRow::Kind kind) const {
    switch (kind) {
    case LibraryRow::Kind::orphanHeader:
        return std::make_unique<OrphanHeaderView>();
    case LibraryRow::Kind::orphan:
        return std::make_unique<OrphanRowView>(m_store);
    case LibraryRow::Kind::sectionHeader:
        return makeSectionHeader();
    case LibraryRow::Kind::component:
        return std::make_unique<ComponentRowView>(m_store, m_toggleComponent);
    case LibraryRow::Kind::story:
        return std::make_unique<StoryRowView>(m_store);
    }
    return nullptr;
}

// The views are the ones make() gave for the row's kind.
void LibraryRowViews::bind(Gtk::Widget& view, const LibraryRow& row) const {
    switch (row.kind) {
    case LibraryRow::Kind::orphanHeader:
        return;
    case LibraryRow::Kind::orphan:
        static_cast<OrphanRowView&>(view).bind(row);
        return;
    case LibraryRow::Kind::sectionHeader:
        bindSectionHeader(static_cast<SidebarSectionHeader&>(view), row, m_toggleSection);
        return;
    case LibraryRow::Kind::component:
        static_cast<ComponentRowView&>(view).bind(row);
        return;
    case LibraryRow::Kind::story:
        static_cast<StoryRowView&>(view).bind(row);
        return;
    }
}

void LibraryRowViews::clear(Gtk::Widget& view) {
    if (auto* component = dynamic_cast<ComponentRowView*>(&view))
        component->clear();
    else if (auto* story = dynamic_cast<StoryRowView*>(&view))
        story->clear();
}

int LibraryRowViews::gapAbove(const LibraryRow& row) {
    return row.kind == LibraryRow::Kind::sectionHeader && row.afterOpenSection ? kSectionEndGap : 0;
}

} // namespace morvex
