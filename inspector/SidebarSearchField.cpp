/*
 * Builds a search box from an icon and a frameless entry, and passes the entry's edits to
 * onChanged unless setText is making them.
 */
#include "inspector/SidebarSearchField.h"

#include "inspector/InspectorStyle.h"
#include "inspector/InspectorSurface.h"
#include "inspector/SymbolImage.h"

namespace morvex {

SidebarSearchField::SidebarSearchField(std::string title, bool autofocus)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
    InspectorStyle::install();
    add_css_class("sidebar-search");
    applyInspectorSurface(*this);
    setSymbol(m_icon, "magnifyingglass", 11);
    m_icon.add_css_class("sidebar-search-icon");
    // The icon is decoration, so assistive technology skips it; the entry carries the title as its
    // label.
    gtk_accessible_update_state(GTK_ACCESSIBLE(m_icon.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    append(m_icon);
    m_entry.set_has_frame(false);
    m_entry.set_hexpand(true);
    m_entry.set_valign(Gtk::Align::CENTER);
    m_entry.set_placeholder_text(title);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_entry.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   title.c_str(), -1);
    append(m_entry);
    m_entry.signal_changed().connect([this] {
        if (!m_settingText && onChanged) onChanged(text());
    });
    if (autofocus) signal_map().connect([this] { m_entry.grab_focus(); });
}

std::string SidebarSearchField::text() const {
    return m_entry.get_text();
}

void SidebarSearchField::setText(const std::string& newText) {
    // Setting the same text again would disturb the cursor while the user types.
    if (newText == text()) return;
    // The entry emits its changed signal inside set_text, so the flag has to be up for the whole
    // call.
    m_settingText = true;
    m_entry.set_text(newText);
    m_settingText = false;
}

} // namespace morvex
