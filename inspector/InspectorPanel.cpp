/*
 * Hands the base panel its header and a top-aligned box that owners fill with sections.
 */
#include "inspector/InspectorPanel.h"

namespace morvex {

InspectorPanel::InspectorPanel(Gtk::Widget& header) {
    add_css_class("inspector-panel");
    m_sections.set_valign(Gtk::Align::START);
    setHeader(header);
    setContent(m_sections, true, "0");
}

} // namespace morvex
