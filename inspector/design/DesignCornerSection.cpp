/*
 * Edits border-radius with a slider and a field, or the four corner properties with a field each.
 * Both sets of controls exist all the time, and the panel state picks the visible one in
 * refresh(). Slider moves pass through sliderMoved(), which drops repeats and sends the rest.
 * Values coming back from the page move the slider as well, so a flag and the last radius keep
 * those moves from being sent again.
 */
#include "inspector/design/DesignCornerSection.h"

#include "inspector/values/DesignStyleValues.h"

#include <gtkmm/adjustment.h>

namespace morvex {

namespace {

constexpr int kCornerUniformFieldWidth = 76;
constexpr double kCornerSliderOpacity = 0.65;

DesignDimensionSpec designCornerSpec(std::string property, std::optional<std::string> symbol,
                                     std::string name) {
    return {
        .label = "", .property = std::move(property), .symbol = std::move(symbol), .help = std::move(name)};
}

} // namespace

DesignCornerSection::DesignCornerSection(DesignPanelContext& context)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_context(context),
      m_slider(Gtk::Adjustment::create(0, 0, 100, 1, 10, 0), Gtk::Orientation::HORIZONTAL),
      m_uniform(context, designCornerSpec("border-radius", std::nullopt, "Border radius")) {
    // Ordered by rows, top left, top right, bottom left, bottom right, and not clockwise as in the
    // CSS shorthand. The appends below and corner() depend on these indices.
    m_corners = {
        std::make_unique<DesignDimensionField>(
            context, designCornerSpec("border-top-left-radius", "arrow.up.left", "Top left radius")),
        std::make_unique<DesignDimensionField>(
            context, designCornerSpec("border-top-right-radius", "arrow.up.right", "Top right radius")),
        std::make_unique<DesignDimensionField>(
            context, designCornerSpec("border-bottom-left-radius", "arrow.down.left", "Bottom left radius")),
        std::make_unique<DesignDimensionField>(
            context,
            designCornerSpec("border-bottom-right-radius", "arrow.down.right", "Bottom right radius")),
    };
    m_uniformRow.set_valign(Gtk::Align::CENTER);
    // The field beside the slider shows the number, so the scale draws none.
    m_slider.set_draw_value(false);
    m_slider.set_hexpand(true);
    m_slider.set_valign(Gtk::Align::CENTER);
    m_slider.set_opacity(kCornerSliderOpacity);
    m_slider.set_size_request(-1, 12);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_slider.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Border radius", -1);
    m_slider.signal_value_changed().connect([this] { sliderMoved(); });
    m_uniform.set_size_request(kCornerUniformFieldWidth, -1);
    m_uniform.set_hexpand(false);
    m_uniformRow.append(m_slider);
    m_uniformRow.append(m_uniform);
    append(m_uniformRow);

    m_topRow.append(*m_corners[0]);
    m_topRow.append(*m_corners[1]);
    m_bottomRow.append(*m_corners[2]);
    m_bottomRow.append(*m_corners[3]);
    m_cornerRows.append(m_topRow);
    m_cornerRows.append(m_bottomRow);
    append(m_cornerRows);
    // Also sets the last slider radius, so the first drag is compared with the reported value.
    refresh();
}

// Runs for every change of the slider's value, including the one made by refresh(), which the flag
// filters out.
void DesignCornerSection::sliderMoved() {
    if (m_showingReported) return;
    std::string radius = DesignStyleValues::radiusFromSlider(m_slider.get_value());
    // A drag moves the slider many times within one whole pixel.
    if (radius == m_lastSliderRadius) return;
    // Stored before sending. If two slider positions in a row give the same radius text, the
    // second stops at the check above and the page gets one message.
    m_lastSliderRadius = radius;
    m_context.sendStyles({{"border-radius", radius}});
}

void DesignCornerSection::refresh() {
    const bool independent = m_context.state.independentCorners;
    m_uniformRow.set_visible(!independent);
    m_cornerRows.set_visible(independent);
    // Must come before the slider is placed, because its position is worked out from this field's
    // value.
    m_uniform.refresh();
    for (auto& corner : m_corners)
        corner->refresh();

    double position = DesignStyleValues::radiusSliderPosition(m_uniform.value());
    // The reported radius is where the next slider change starts from.
    m_lastSliderRadius = DesignStyleValues::radiusFromSlider(position);
    if (m_slider.get_value() != position) {
        // set_value() emits value-changed before it returns, so the flag needs to be up only
        // around this one call.
        m_showingReported = true;
        m_slider.set_value(position);
        m_showingReported = false;
    }
}

} // namespace morvex
