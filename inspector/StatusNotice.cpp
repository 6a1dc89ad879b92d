/*
 * Lays out a warning strip as a row of symbol, message, fixed gap and a box for the caller's
 * buttons.
 */
#include "inspector/StatusNotice.h"

#include "inspector/InspectorStyle.h"
#include "inspector/SymbolImage.h"

namespace morvex {

namespace {
// The least room between the message and the buttons.
constexpr int kNoticeSpacerWidth = 8;
} // namespace

StatusNotice::StatusNotice(std::string title, std::string symbol)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
    InspectorStyle::install();
    add_css_class("status-notice");
    set_hexpand(true);
    setSymbol(symbol);
    m_symbol.add_css_class("status-notice-symbol");
    // The symbol only decorates the message, so screen readers skip it.
    gtk_accessible_update_state(GTK_ACCESSIBLE(m_symbol.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    append(m_symbol);
    m_title.add_css_class("status-notice-title");
    m_title.set_text(title);
    m_title.set_xalign(0);
    m_title.set_hexpand(true);
    // A message too long for the strip is cut at its end; the tooltip still carries all of it.
    m_title.set_ellipsize(Pango::EllipsizeMode::END);
    m_title.set_tooltip_text(title);
    append(m_title);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_size_request(kNoticeSpacerWidth, -1);
    append(*spacer);
    m_actions.set_valign(Gtk::Align::CENTER);
    append(m_actions);
}

void StatusNotice::setTitle(const std::string& title) {
    m_title.set_text(title);
    m_title.set_tooltip_text(title);
}

void StatusNotice::setSymbol(const std::string& symbol) {
    m_symbolName = symbol;
    // Qualified because the member of the same name hides the free function.
    morvex::setSymbol(m_symbol, symbol, 12);
}

} // namespace morvex
