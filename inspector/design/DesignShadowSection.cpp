/*
 * Shows the selection's "box-shadow" as editable parts when it parses as one plain shadow, and as
 * a note when it does not. refresh() reads the style into m_shadow and fills the fields and the
 * colour row from it. An edit goes the other way: the callback copies m_shadow, changes one part
 * and hands the whole shadow to sendShadow(). The callbacks don't update m_shadow themselves, so
 * refresh() has to run after each new input, or the next edit starts from old numbers.
 */
#include "inspector/design/DesignShadowSection.h"

#include "inspector/InspectorColorRow.h"
#include "inspector/InspectorField.h"
#include "inspector/InspectorStyle.h"
#include "inspector/values/InspectorValue.h"

#include <gtkmm/label.h>

namespace morvex {

namespace {

std::string shadowHelpWord(std::string text) {
    for (char& character : text)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    return text;
}

// Pango counts a numeric span size in 1024ths of a point, so size 11 is written as "11264". The
// text is inserted as markup, so a "<" or "&" in it has to come already escaped.
Gtk::Label* makeShadowNoteLine(const char* text, int size) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_markup("<span size=\"" + std::to_string(size * 1024) + "\">" + text + "</span>");
    label->set_halign(Gtk::Align::START);
    label->add_css_class(InspectorStyle::kLabelText);
    return label;
}

} // namespace

DesignShadowSection::DesignShadowSection(DesignPanelContext& context)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_context(context) {
    auto* offsets = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    offsets->append(*makeField("Offset X", InspectorShadowValue::Component::x));
    offsets->append(*makeField("Offset Y", InspectorShadowValue::Component::y));
    m_editor.append(*offsets);
    auto* spread = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    spread->append(*makeField("Blur", InspectorShadowValue::Component::blur));
    spread->append(*makeField("Spread", InspectorShadowValue::Component::spread));
    m_editor.append(*spread);
    m_color = Gtk::make_managed<InspectorColorRow>("Shadow color", "", [this](const std::string& color) {
        if (!m_shadow) return;
        InspectorShadowValue changed = *m_shadow;
        changed.color = color;
        sendShadow(changed);
    });
    m_editor.append(*m_color);
    append(m_editor);

    m_note.append(*makeShadowNoteLine("Multiple or custom shadows", 11));
    m_note.append(*makeShadowNoteLine("Edit the full value in Advanced CSS.", 10));
    append(m_note);
    // Comes last because refresh() dereferences all four field pointers and m_color.
    refresh();
}

InspectorField* DesignShadowSection::makeField(const std::string& title,
                                               InspectorShadowValue::Component component) {
    InspectorFieldConfig config;
    config.label = title;
    config.numeric = true;
    config.help = "Shadow " + shadowHelpWord(title);
    config.apply = [this, component](const std::string& text) {
        if (!m_shadow) return;
        // Text that replacing() can't turn into a shadow sends nothing, and the style stays as it
        // was.
        if (auto changed = m_shadow->replacing(component, text)) sendShadow(*changed);
    };
    auto* field = Gtk::make_managed<InspectorField>(std::move(config));
    field->set_hexpand(true);
    // The enumerator is the array slot, and refresh() casts the slot back to a component. The four
    // components therefore need the values 0 to 3, or a slot stays null.
    m_fields[static_cast<std::size_t>(component)] = field;
    return field;
}

void DesignShadowSection::refresh() {
    std::string value = m_context.style("box-shadow");
    m_shadow = InspectorShadowValue::parse(value);
    // The note needs a reported value other than "none" that failed to parse, so a layer without a
    // shadow does not bring it up.
    bool present = m_context.input.selection.styles.contains("box-shadow") && value != "none";
    m_editor.set_visible(m_shadow.has_value());
    m_note.set_visible(!m_shadow && present);
    for (std::size_t index = 0; index < m_fields.size(); ++index) {
        InspectorField& field = *m_fields[index];
        // A running scrub keeps the session it began with; the new one is taken up by a refresh
        // after it ends.
        if (!field.scrubbing()) field.setScrubSession(m_context.input.scrubSession);
        if (m_shadow)
            field.setValue(InspectorValue::number(
                m_shadow->component(static_cast<InspectorShadowValue::Component>(index))));
    }
    if (m_shadow) m_color->setCSS(m_shadow->color);
}

void DesignShadowSection::sendShadow(const InspectorShadowValue& shadow) {
    m_context.sendStyles({{"box-shadow", shadow.css()}});
}

} // namespace morvex
