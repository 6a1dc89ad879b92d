/*
 * Splits one spacing shorthand into editable parts and joins them again on commit. Two axis fields
 * and four side fields exist from the start, and the mode only decides which row is visible. A
 * commit reads the current shorthand from the context, replaces the sides its field covers and
 * sends the result. refresh() reads the shorthand again and updates both rows, so switching modes
 * needs no reload.
 */
#include "inspector/design/DesignBoxSpacingEditor.h"

#include "inspector/InspectorStyle.h"
#include "inspector/values/DesignBoxSpacing.h"

#include <glibmm/ustring.h>

namespace morvex {

DesignBoxSpacingEditor::DesignBoxSpacingEditor(DesignPanelContext& context, std::string title,
                                               std::string property)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6), m_context(context), m_title(std::move(title)),
      m_property(std::move(property)),
      m_toggle("", "square.split.2x2", [this] { setIndependent(!m_independent); }) {
    // The title parameter has been moved from by now, so the member is read.
    const std::string lowerTitle = Glib::ustring(m_title).lowercase();
    // The numbers index the sides in CSS shorthand order: 0 top, 1 right, 2 bottom, 3 left. H thus
    // covers 1 and 3, and a commit there writes right and left together while top and bottom keep
    // their values.
    m_axisSpans = {{"H", "horizontal", {1, 3}}, {"V", "vertical", {0, 2}}};
    m_sideSpans = {{"T", "top", {0}}, {"R", "right", {1}}, {"B", "bottom", {2}}, {"L", "left", {3}}};
    set_margin_top(2);
    set_halign(Gtk::Align::FILL);

    m_caption.set_text(m_title);
    m_caption.add_css_class(InspectorStyle::kLabelText);
    m_caption.set_hexpand(true);
    m_caption.set_halign(Gtk::Align::START);
    m_header.append(m_caption);
    m_toggle.set_tooltip_text("Edit " + lowerTitle + " on each side");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_toggle.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   ("Independent " + lowerTitle).c_str(), -1);
    m_header.append(m_toggle);
    append(m_header);

    // Field i belongs to span i; refresh() relies on the same pairing.
    for (std::size_t i = 0; i < m_axes.size(); ++i) {
        m_axes[i] = makeField(m_axisSpans[i]);
        m_axisRow.append(*m_axes[i]);
    }
    for (std::size_t i = 0; i < m_sides.size(); ++i) {
        m_sides[i] = makeField(m_sideSpans[i]);
        m_sideRow.append(*m_sides[i]);
    }
    append(m_axisRow);
    append(m_sideRow);
    // Remembered here so that the first refresh() for the same layer does not count as a change of
    // selection.
    m_selectionID = m_context.input.selection.id;
    showMode();
}

std::unique_ptr<InspectorField> DesignBoxSpacingEditor::makeField(const FieldSpan& span) {
    InspectorFieldConfig config;
    config.label = span.label;
    config.value = DesignBoxSpacing::sidesText(css(), span.sides);
    config.numeric = true;
    config.chrome = true;
    config.help = m_title + " " + span.word;
    // The sides are copied into the callback, which outlives this call. When withSides() yields no
    // shorthand, nothing is sent.
    config.apply = [this, sides = span.sides](const std::string& text) {
        // Every commit starts from the shorthand the page reported last.
        if (auto shorthand = DesignBoxSpacing::withSides(css(), sides, text))
            m_context.sendStyles({{m_property, *shorthand}});
    };
    auto field = std::make_unique<InspectorField>(std::move(config));
    field->setScrubSession(m_context.input.scrubSession);
    return field;
}

std::string DesignBoxSpacingEditor::css() const {
    return m_context.style(m_property, "0");
}

void DesignBoxSpacingEditor::setIndependent(bool independent) {
    m_independent = independent;
    showMode();
}

void DesignBoxSpacingEditor::showMode() {
    m_toggle.setSelected(m_independent);
    // One class is removed before the other is added, so the toggle never carries both the label
    // and the value colour class from here.
    m_toggle.remove_css_class(m_independent ? InspectorStyle::kLabelText : InspectorStyle::kValueText);
    m_toggle.add_css_class(m_independent ? InspectorStyle::kValueText : InspectorStyle::kLabelText);
    m_axisRow.set_visible(!m_independent);
    m_sideRow.set_visible(m_independent);
}

void DesignBoxSpacingEditor::refresh() {
    // The two axis fields come back whenever another layer is selected.
    if (m_context.input.selection.id != m_selectionID) {
        m_selectionID = m_context.input.selection.id;
        setIndependent(false);
    }
    // Read once, so that all six fields show parts of the same shorthand.
    const std::string shorthand = css();
    auto update = [&](InspectorField& field, const FieldSpan& span) {
        if (!field.scrubbing()) field.setScrubSession(m_context.input.scrubSession);
        field.setValue(DesignBoxSpacing::sidesText(shorthand, span.sides));
    };
    for (std::size_t i = 0; i < m_axes.size(); ++i)
        update(*m_axes[i], m_axisSpans[i]);
    for (std::size_t i = 0; i < m_sides.size(); ++i)
        update(*m_sides[i], m_sideSpans[i]);
}

} // namespace morvex
