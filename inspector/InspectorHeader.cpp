/*
 * Builds a row of two symbol images, a title and an actions box, in that order. The constructor
 * and later callers set the images through the same setSymbols(), and the actions box starts empty
 * for the owner to fill.
 */
#include "inspector/InspectorHeader.h"

#include "inspector/InspectorStyle.h"
#include "inspector/SymbolImage.h"

namespace morvex {

namespace {
constexpr int kHeaderHeight = 43;
constexpr int kHeaderSymbolSize = 12;
} // namespace

InspectorHeader::InspectorHeader(std::string title, std::optional<std::string> symbol,
                                 std::optional<std::string> secondarySymbol)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
    InspectorStyle::install();
    add_css_class("inspector-header");
    set_size_request(-1, kHeaderHeight);
    // Keeps the row at its own height at the top when the parent offers more room.
    set_valign(Gtk::Align::START);
    for (auto* image : {&m_symbol, &m_secondarySymbol}) {
        image->add_css_class("inspector-header-symbol");
        image->set_valign(Gtk::Align::CENTER);
        append(*image);
    }
    setSymbols(std::move(symbol), std::move(secondarySymbol));
    m_title.add_css_class("inspector-header-title");
    m_title.set_text(title);
    m_title.set_single_line_mode(true);
    m_title.set_ellipsize(Pango::EllipsizeMode::END);
    m_title.set_xalign(0);
    // The title gives way first, so the actions stay at the trailing edge.
    m_title.set_hexpand(true);
    m_title.set_valign(Gtk::Align::CENTER);
    append(m_title);
    m_actions.set_valign(Gtk::Align::CENTER);
    append(m_actions);
}

void InspectorHeader::setTitle(const std::string& title) {
    m_title.set_text(title);
}

// Both images are rewritten on each call. Passing only the first symbol therefore clears the
// second, since its default is empty.
void InspectorHeader::setSymbols(std::optional<std::string> symbol,
                                 std::optional<std::string> secondarySymbol) {
    setSymbol(m_symbol, symbol.value_or(""), kHeaderSymbolSize);
    setSymbol(m_secondarySymbol, secondarySymbol.value_or(""), kHeaderSymbolSize);
}

} // namespace morvex
