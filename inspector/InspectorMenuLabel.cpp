/*
 * Lays out the closed face of a menu as one row: a leading symbol or name, the value, an empty box
 * that takes the spare width, and a chevron pushed to the far end. The parts are chosen at
 * construction; afterwards setValue swaps the value's text and leaves the rest alone.
 */
#include "inspector/InspectorMenuLabel.h"

#include "inspector/InspectorStyle.h"
#include "inspector/SymbolImage.h"

#include <algorithm>

namespace morvex {

namespace {
constexpr int kMenuSymbolWidth = 14;
// How much of the setting's name stays readable before the value gives up
// its last characters: the name keeps its width first.
constexpr int kMenuLabelKeptChars = 12;
} // namespace

InspectorMenuLabel::InspectorMenuLabel(std::string label, std::string value,
                                       std::optional<std::string> symbol)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6) {
    InspectorStyle::install();
    add_css_class("inspector-menu-label");
    set_hexpand(true);
    // A symbol wins over the name, so with both given the name is not shown; with neither, the row
    // starts with the value.
    if (symbol) {
        setSymbol(m_symbol, *symbol, 12);
        m_symbol.add_css_class("inspector-menu-leading");
        m_symbol.set_size_request(kMenuSymbolWidth, -1);
        append(m_symbol);
    } else if (!label.empty()) {
        m_label.set_text(label);
        m_label.add_css_class("inspector-menu-leading");
        m_label.set_single_line_mode(true);
        m_label.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        // A 7-letter ASCII name asks for 7 characters; one of 20 asks for 12 and is cut in the
        // middle when space runs short.
        m_label.set_width_chars(std::min(static_cast<int>(label.size()), kMenuLabelKeptChars));
        m_label.set_tooltip_text(label);
        append(m_label);
    }
    m_value.add_css_class("inspector-menu-value");
    m_value.set_single_line_mode(true);
    m_value.set_ellipsize(Pango::EllipsizeMode::END);
    m_value.set_xalign(0);
    m_value.set_text(value);
    append(m_value);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    append(*spacer);
    setSymbol(m_chevron, "chevron.down", 8);
    m_chevron.add_css_class("inspector-chevron");
    append(m_chevron);
}

void InspectorMenuLabel::setValue(const std::string& value) {
    m_value.set_text(value);
}

} // namespace morvex
