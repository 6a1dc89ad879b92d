/*
 * Builds a centred, single-line label styled as a badge; its text can be replaced later without
 * touching the style.
 */
#include "inspector/StatusBadge.h"

#include "inspector/InspectorStyle.h"

namespace morvex {

StatusBadge::StatusBadge(std::string title) : Gtk::Label(title) {
    InspectorStyle::install();
    add_css_class("status-badge");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    set_single_line_mode(true);
}

void StatusBadge::setTitle(const std::string& title) {
    set_text(title);
}

} // namespace morvex
