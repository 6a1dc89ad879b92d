/*
 * Edits the border's width, colour and style for the side held in the shared panel state. Each
 * control hands its value to send(), which combines the side with the property into one style key.
 * refresh() runs the other way and fills the controls from the selection's reported styles for
 * that same side. Picking another side therefore changes what is shown and what later edits
 * address, but sends nothing itself.
 */
#include "inspector/design/DesignBorderSection.h"

#include "inspector/InspectorColorRow.h"
#include "inspector/InspectorField.h"
#include "inspector/InspectorMenu.h"
#include "inspector/values/DesignBorderValue.h"
#include "inspector/values/InspectorValue.h"

namespace morvex {

namespace {

std::vector<InspectorOption> borderSideOptions() {
    return {{"all", "All sides"}, {"top", "Top"}, {"right", "Right"}, {"bottom", "Bottom"}, {"left", "Left"}};
}

std::vector<InspectorOption> borderStyleOptions() {
    return {{"solid", "Solid"},
            {"dashed", "Dashed"},
            {"dotted", "Dotted"},
            {"double", "Double"},
            {"none", "None"}};
}

} // namespace

DesignBorderSection::DesignBorderSection(DesignPanelContext& context)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_context(context) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    InspectorFieldConfig width;
    width.symbol = "lineweight";
    width.numeric = true;
    width.help = "border-width";
    // The typed text is turned into a CSS dimension, with px as the unit passed along, before it
    // is sent.
    width.apply = [this](const std::string& text) {
        send("width", InspectorValue::cssDimension(text, "px"));
    };
    m_width = Gtk::make_managed<InspectorField>(std::move(width));
    m_width->set_hexpand(true);
    row->append(*m_width);
    m_side = Gtk::make_managed<InspectorMenu>("", m_context.state.borderSide, borderSideOptions(),
                                              "square.dashed", [this](const std::string& side) {
                                                  // The state must change before refresh(), which
                                                  // reads the side from there to choose the values
                                                  // shown.
                                                  m_context.state.borderSide = side;
                                                  refresh();
                                              });
    m_side->set_hexpand(true);
    row->append(*m_side);
    append(*row);

    m_color = Gtk::make_managed<InspectorColorRow>(
        "Border color", "", [this](const std::string& color) { send("color", color); });
    append(*m_color);
    m_style = Gtk::make_managed<InspectorMenu>("Border style", "", borderStyleOptions(), std::nullopt,
                                               [this](const std::string& style) { send("style", style); });
    append(*m_style);
    refresh();
}

void DesignBorderSection::refresh() {
    const std::string& side = m_context.state.borderSide;
    const StringMap& styles = m_context.input.selection.styles;
    // While a scrub is running the field keeps the session it started with; a new one is handed
    // over only between scrubs.
    if (!m_width->scrubbing()) m_width->setScrubSession(m_context.input.scrubSession);
    m_width->setValue(InspectorValue::dimension(DesignBorderValue::shown(styles, side, "width"), "Auto"));
    m_side->setValue(side);
    m_color->setCSS(DesignBorderValue::shown(styles, side, "color"));
    m_style->setValue(DesignBorderValue::shown(styles, side, "style"));
}

// Looks up the side at the moment of sending, so the callbacks made in the constructor follow
// later choices in the side menu.
void DesignBorderSection::send(std::string_view property, const std::string& value) {
    m_context.sendStyles({{DesignBorderValue::key(m_context.state.borderSide, property), value}});
}

} // namespace morvex
