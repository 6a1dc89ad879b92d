/*
 * Gives a sidebar row its look through CSS classes and the selected state flag, and reports the
 * selection to assistive technology.
 */
#include "inspector/SidebarTreeRow.h"

#include "inspector/InspectorStyle.h"

namespace morvex {

void applySidebarTreeRow(Gtk::Widget& row, bool selected, bool nested) {
    InspectorStyle::install();
    row.add_css_class("sidebar-tree-row");
    if (nested)
        row.add_css_class("nested");
    else
        row.remove_css_class("nested");
    // Passing false adds the flag and leaves other state flags alone.
    if (selected)
        row.set_state_flags(Gtk::StateFlags::SELECTED, false);
    else
        row.unset_state_flags(Gtk::StateFlags::SELECTED);
    gtk_accessible_update_state(GTK_ACCESSIBLE(row.gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
}

} // namespace morvex
