/*
 * Shows opacity as a percentage beside the blend mode and sends edits back as styles. The field's
 * callback converts the text and sends it through the context, while refresh() converts the
 * reported style the other way, so the context must outlive the section.
 */
#include "inspector/design/DesignOpacitySection.h"

#include "inspector/design/DesignMenuChoices.h"
#include "inspector/values/DesignStyleValues.h"

namespace morvex {

namespace {

// The view points into the stored style text, so use it before the context's input is replaced.
std::optional<std::string_view> opacityReported(const DesignPanelContext& context) {
    auto found = context.input.selection.styles.find("opacity");
    if (found == context.input.selection.styles.end()) return std::nullopt;
    return found->second;
}

InspectorFieldConfig opacitySectionFieldConfig(DesignPanelContext& context) {
    InspectorFieldConfig config;
    config.label = "Opacity";
    config.value = DesignStyleValues::opacityPercent(opacityReported(context));
    config.symbol = "circle.lefthalf.filled";
    config.suffix = "%";
    config.numeric = true;
    config.chrome = true;
    config.help = "Opacity";
    config.apply = [&context](const std::string& text) {
        // Text that cannot be converted sends nothing, leaving the page's style as it was.
        if (auto fraction = DesignStyleValues::opacityFromPercent(text))
            context.sendStyles({{"opacity", *fraction}});
    };
    return config;
}

} // namespace

DesignOpacitySection::DesignOpacitySection(DesignPanelContext& context)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_context(context),
      m_opacity(opacitySectionFieldConfig(context)),
      m_blendMode(context, "Blend mode", "mix-blend-mode", kDesignBlendModeOptions,
                  "circle.lefthalf.filled") {
    m_row.set_valign(Gtk::Align::CENTER);
    m_row.append(m_opacity);
    m_row.append(m_blendMode);
    append(m_row);
    refresh();
}

void DesignOpacitySection::refresh() {
    // A running drag keeps the session it started with, so a report arriving midway does not split
    // it.
    if (!m_opacity.scrubbing()) m_opacity.setScrubSession(m_context.input.scrubSession);
    m_opacity.setValue(DesignStyleValues::opacityPercent(opacityReported(m_context)));
    m_blendMode.refresh();
}

} // namespace morvex
