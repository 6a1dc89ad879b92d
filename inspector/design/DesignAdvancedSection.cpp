/*
 * Builds one captioned text field per listed CSS property, with a margin editor below them. Typed
 * text goes through the shared context to the page as a single style, and refresh() writes the
 * context's current values back into the fields. The list filled by addRawField() ties each
 * property to its field and serves both refresh() and lookup.
 */
#include "inspector/design/DesignAdvancedSection.h"

#include "inspector/InspectorField.h"
#include "inspector/InspectorStyle.h"
#include "inspector/design/DesignBoxSpacingEditor.h"

#include <glibmm/markup.h>
#include <gtkmm/label.h>

namespace morvex {

DesignAdvancedSection::DesignAdvancedSection(DesignPanelContext& context)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_context(context) {
    addRawField("Display", "display");
    addRawField("Flex direction", "flex-direction");
    addRawField("Background", "background");
    addRawField("Box shadow", "box-shadow");
    addRawField("Transform", "transform");
    addRawField("Font family", "font-family");
    addRawField("Overflow", "overflow");
    m_margin = Gtk::make_managed<DesignBoxSpacingEditor>(context, "Margin", "margin");
    append(*m_margin);
    refresh();
}

DesignAdvancedSection::~DesignAdvancedSection() = default;

void DesignAdvancedSection::addRawField(const std::string& caption, const std::string& property) {
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    auto* label = Gtk::make_managed<Gtk::Label>();
    // Pango counts size in 1024ths of a point, so 10240 is 10 pt. The caption is escaped because
    // it becomes part of markup.
    label->set_markup("<span size=\"10240\">" + Glib::Markup::escape_text(caption) + "</span>");
    label->set_halign(Gtk::Align::START);
    label->add_css_class(InspectorStyle::kLabelText);
    stack->append(*label);

    InspectorFieldConfig config;
    config.help = caption + " CSS";
    // Sent as typed: the page decides whether the value is valid CSS.
    config.apply = [this, property](const std::string& text) { m_context.sendStyles({{property, text}}); };
    auto* field = Gtk::make_managed<InspectorField>(std::move(config));
    stack->append(*field);
    append(*stack);
    // The widget tree owns the managed field; the list holds a plain pointer to it.
    m_rawFields.push_back({property, field});
}

void DesignAdvancedSection::refresh() {
    for (const RawField& raw : m_rawFields)
        raw.field->setValue(m_context.style(raw.property));
    m_margin->refresh();
}

// Compares the exact property name, so "margin" gives null: it has its own editor and no raw
// field.
InspectorField* DesignAdvancedSection::rawField(const std::string& property) {
    for (const RawField& raw : m_rawFields)
        if (raw.property == property) return raw.field;
    return nullptr;
}

} // namespace morvex
