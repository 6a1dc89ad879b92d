/*
 * Puts the padding on an inner box as margins rather than on the row itself, so the outer box that
 * carries the divider class spans the padding too.
 */
#include "inspector/InspectorDetailRow.h"

#include "inspector/InspectorStyle.h"

namespace morvex {

namespace {
constexpr int kDetailRowPadding = 8;
}

InspectorDetailRow::InspectorDetailRow(bool showsDivider) : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    InspectorStyle::install();
    add_css_class("inspector-detail-row");
    if (showsDivider) add_css_class("divider");
    set_hexpand(true);
    m_content.set_margin_top(kDetailRowPadding);
    m_content.set_margin_bottom(kDetailRowPadding);
    m_content.set_hexpand(true);
    append(m_content);
}

} // namespace morvex
