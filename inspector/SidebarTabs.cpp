/*
 * Makes one button per label and reports presses by index. A press changes no selection here: the
 * highlight moves only when setSelected is called.
 */
#include "inspector/SidebarTabs.h"

#include "inspector/InspectorStyle.h"

namespace morvex {

SidebarTabs::SidebarTabs(std::vector<std::string> labels) : Gtk::Box(Gtk::Orientation::HORIZONTAL, 3) {
    InspectorStyle::install();
    add_css_class("sidebar-tabs");
    set_homogeneous(true);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Sidebar tabs", -1);
    for (std::size_t index = 0; index < labels.size(); ++index) {
        auto button = std::make_unique<Gtk::Button>(labels[index]);
        button->add_css_class("sidebar-tab");
        button->set_has_frame(false);
        button->set_hexpand(true);
        button->set_size_request(-1, 28);
        button->set_valign(Gtk::Align::CENTER);
        button->set_focus_on_click(false);
        // The index is captured by value and stays right because tabs are never removed or
        // reordered. onSelect is looked up at each press, so it can be set after construction.
        button->signal_clicked().connect([this, index] {
            if (onSelect) onSelect(index);
        });
        append(*button);
        m_tabs.push_back(std::move(button));
    }
}

void SidebarTabs::setSelected(std::optional<std::size_t> index) {
    m_selected = index;
    for (std::size_t at = 0; at < m_tabs.size(); ++at) {
        Gtk::Button& button = *m_tabs[at];
        // An empty optional equals no index. With three tabs, 5 also matches none, so all are
        // unselected, yet selected() still returns 5.
        bool isSelected = index == at;
        if (isSelected)
            button.set_state_flags(Gtk::StateFlags::SELECTED, false);
        else
            button.unset_state_flags(Gtk::StateFlags::SELECTED);
        gtk_accessible_update_state(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_STATE_SELECTED, isSelected,
                                    -1);
    }
}

} // namespace morvex
