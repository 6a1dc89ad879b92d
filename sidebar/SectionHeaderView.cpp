/*
 * Builds a section heading as one wide button whose child holds the title, count and chevron. The
 * constructor makes the parts empty, and bind() fills them for each section the widget is given.
 */
#include "sidebar/SectionHeaderView.h"

#include "inspector/SymbolImage.h"
#include "sidebar/LibrarySidebarStyle.h"

#include <gtkmm/box.h>

namespace morvex {

using namespace library_views;

SectionHeaderView::SectionHeaderView(std::function<void(const std::string&)> toggle) {
    installStyle();
    set_has_frame(false);
    add_css_class("library-plain");
    add_css_class("library-section-header");
    auto& content = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    m_title = &makeLabel("", {});
    content.append(*m_title);
    m_count = &makeLabel("", {"library-section-count"});
    content.append(*m_count);
    // The empty expanding box takes up the spare width and so pushes the chevron to the far end.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    content.append(*spacer);
    m_chevron = makeSymbolImage("chevron.down", 9);
    content.append(*m_chevron);
    set_child(content);
    // The click passes on the name from the latest bind(). The chevron is not turned here; it
    // follows when the row is bound again with its new expanded state.
    signal_clicked().connect([this, toggle = std::move(toggle)] { toggle(m_name); });
}

void SectionHeaderView::bind(const LibraryRow& row) {
    m_name = row.title;
    m_title->set_text(row.title);
    m_count->set_text(std::to_string(row.count));
    setSymbol(*m_chevron, row.expanded ? "chevron.down" : "chevron.right", 9);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_EXPANDED, row.expanded, -1);
}

} // namespace morvex
