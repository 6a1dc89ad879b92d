/*
 * Lays out the fields for place, size, rotation, scale, positioning scheme and overflow, and binds
 * them to CSS properties through the shared context. The dimension fields and menus get the
 * context and a property name, while scale is a plain field whose conversion to and from percent
 * is wired here. refresh() passes new reports on to the controls and decides whether overflow is
 * shown.
 */
#include "inspector/design/DesignPositionSection.h"

#include "inspector/design/DesignMenuChoices.h"
#include "inspector/values/DesignStylePredicates.h"
#include "inspector/values/DesignStyleValues.h"

namespace morvex {

namespace {

constexpr int kPositionScaleFieldWidth = 100;

// Tells a missing scale (no value) apart from a reported one. The view borrows the stored text and
// is meant for immediate use.
std::optional<std::string_view> positionReportedScale(const DesignPanelContext& context) {
    auto found = context.input.selection.styles.find("scale");
    if (found == context.input.selection.styles.end()) return std::nullopt;
    return found->second;
}

InspectorFieldConfig positionScaleFieldConfig(DesignPanelContext& context) {
    InspectorFieldConfig config;
    config.label = "Scale";
    config.value = DesignStyleValues::scalePercent(positionReportedScale(context));
    config.suffix = "%";
    config.numeric = true;
    config.chrome = true;
    config.help = "scale — visual scale";
    // The context is captured by reference, so an edit goes out through whatever input is current.
    // Text that gives no factor is ignored.
    config.apply = [&context](const std::string& text) {
        if (auto factor = DesignStyleValues::scaleFromPercent(text)) context.sendStyles({{"scale", *factor}});
    };
    return config;
}

} // namespace

DesignPositionSection::DesignPositionSection(DesignPanelContext& context)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_context(context),
      m_left(context, {.label = "Left", .property = "left", .autoText = "0"}),
      m_top(context, {.label = "Top", .property = "top", .autoText = "0"}),
      m_rotation(context, {.label = "",
                           .property = "rotate",
                           .autoText = "0",
                           .unit = "deg",
                           .symbol = "angle",
                           .help = "Rotation in degrees"}),
      m_width(context, {.label = "W", .property = "width", .help = "Width"}),
      m_height(context, {.label = "H", .property = "height", .help = "Height"}),
      m_position(context, "Position", "position", kDesignPositionOptions),
      m_scale(positionScaleFieldConfig(context)),
      m_overflow(context, "Overflow", "overflow", kDesignOverflowOptions) {
    // The three rows are added first, which puts the overflow menu appended later at the bottom.
    for (Gtk::Box* row : {&m_placeRow, &m_sizeRow, &m_schemeRow}) {
        row->set_valign(Gtk::Align::CENTER);
        append(*row);
    }
    m_placeRow.append(m_left);
    m_placeRow.append(m_top);
    m_placeRow.append(m_rotation);
    m_sizeRow.append(m_width);
    m_sizeRow.append(m_height);
    m_schemeRow.append(m_position);
    // Asks for at least 100 pixels of width and leaves the height (-1) to the widget. Turning
    // expansion off explicitly also stops a child's wish to expand from spreading to this field.
    m_scale.set_size_request(kPositionScaleFieldWidth, -1);
    m_scale.set_hexpand(false);
    m_schemeRow.append(m_scale);
    append(m_overflow);
    refresh();
}

// Run by the constructor for the first fill and needed again after each change of the context's
// input.
void DesignPositionSection::refresh() {
    for (DesignDimensionField* field : {&m_left, &m_top, &m_rotation, &m_width, &m_height})
        field->refresh();
    m_position.refresh();
    // The session is swapped only between drags, so a drag in progress ends in the one it began
    // with.
    if (!m_scale.scrubbing()) m_scale.setScrubSession(m_context.input.scrubSession);
    m_scale.setValue(DesignStyleValues::scalePercent(positionReportedScale(m_context)));
    m_overflow.refresh();
    // Containers show overflow with their layout instead.
    m_overflow.set_visible(!DesignStylePredicates::isContainer(m_context.input.selection));
}

} // namespace morvex
