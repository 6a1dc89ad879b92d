/*
 * Arranges the callers' widgets in a vertical column of slots and swaps them in and out. The
 * header, controls and footer setters go straight through place. setContent also chooses whether
 * the body slot holds the content itself or the panel's scroller, whose viewport then holds the
 * content.
 */
#include "inspector/SidebarPanel.h"

#include "inspector/InspectorStyle.h"

namespace morvex {

SidebarPanel::SidebarPanel() : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    InspectorStyle::install();
    add_css_class("sidebar-panel");
    add_css_class(InspectorStyle::kDarkScheme);
    m_divider.add_css_class(InspectorStyle::kDivider);
    m_divider.set_size_request(-1, 1);
    m_controlsSlot.set_visible(false);
    m_footerSlot.set_visible(false);
    m_bodySlot.set_vexpand(true);
    // Content wider than the panel is clipped, never handed on to the window.
    m_scroller.set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::AUTOMATIC);
    m_scroller.set_overlay_scrolling(true);
    // Tall content must scroll instead of raising the height the panel asks for.
    m_scroller.set_propagate_natural_height(false);
    m_scroller.set_vexpand(true);
    m_viewport.set_scroll_to_focus(true);
    m_scroller.set_child(m_viewport);
    append(m_headerSlot);
    append(m_divider);
    append(m_controlsSlot);
    append(m_bodySlot);
    append(m_footerSlot);
}

// Removes children until it meets the widget, so placing the one already there returns early and
// leaves it parented. Null empties and hides the slot.
void SidebarPanel::place(Gtk::Box& slot, Gtk::Widget* widget) {
    while (Gtk::Widget* child = slot.get_first_child()) {
        if (child == widget) return;
        slot.remove(*child);
    }
    slot.set_visible(widget != nullptr);
    if (!widget) return;
    widget->set_hexpand(true);
    slot.append(*widget);
}

void SidebarPanel::setHeader(Gtk::Widget& header) {
    place(m_headerSlot, &header);
}

void SidebarPanel::setControls(Gtk::Widget* controls) {
    place(m_controlsSlot, controls);
}

void SidebarPanel::setFooter(Gtk::Widget* footer) {
    place(m_footerSlot, footer);
}

void SidebarPanel::setContent(Gtk::Widget& content, bool scrollsContent, const std::string& scrollIdentity) {
    if (!scrollsContent) {
        // A widget has one parent at a time, so content that was scrolled must leave the viewport
        // before the body slot takes it.
        if (m_viewport.get_child() == &content) m_viewport.unset_child();
        content.set_hexpand(true);
        content.set_vexpand(true);
        place(m_bodySlot, &content);
        // An empty optional differs from every string, so the next scrolled content starts at the
        // top whatever identity it brings.
        m_scrollIdentity.reset();
        return;
    }
    if (m_scroller.get_parent() != &m_bodySlot) place(m_bodySlot, &m_scroller);
    if (m_viewport.get_child() != &content) {
        if (auto* parent = content.get_parent(); parent == &m_bodySlot) m_bodySlot.remove(content);
        m_viewport.set_child(content);
    }
    if (m_scrollIdentity != scrollIdentity) {
        m_scroller.get_vadjustment()->set_value(0);
        m_scroller.get_hadjustment()->set_value(0);
    }
    m_scrollIdentity = scrollIdentity;
}

} // namespace morvex
