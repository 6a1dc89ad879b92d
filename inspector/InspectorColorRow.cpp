/*
 * Shows one CSS colour as a swatch, a hex field and an opacity field, and turns edits of them into
 * new CSS text. setCSS stores the text and update reads it into m_uniform, which is empty when
 * there is no single colour, and refreshes the controls from that. The fields, the picker and the
 * screen sampler each build a complete colour and pass it to m_apply without touching m_css, so
 * the row shows an edit only after the owner has called setCSS with it.
 */
#include "inspector/InspectorColorRow.h"

#include "inspector/InspectorColorPopover.h"
#include "inspector/InspectorStyle.h"
#include "inspector/InspectorSurface.h"
#include "inspector/SymbolImage.h"
#include "inspector/values/InspectorValue.h"

#include <algorithm>
#include <cmath>
#include <glibmm/main.h>

namespace morvex {

namespace {

constexpr int kSwatchSize = 20;
constexpr int kOpacityWidth = 48;
constexpr int kMixedOpacityWidth = 64;

std::string lowercasedTitle(const std::string& title) {
    std::string lower = title;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char character) {
        // The cast matters because tolower is undefined for negative char values, which bytes
        // beyond ASCII can be.
        return static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    });
    return lower;
}

// Holds the settings shared by the hex and the opacity field, which differ only in help text,
// suffix, numeric mode and what they apply.
InspectorFieldConfig colorRowFieldConfig(std::string help, std::string suffix, bool numeric,
                                         std::function<void(const std::string&)> apply) {
    InspectorFieldConfig config;
    config.suffix = std::move(suffix);
    config.numeric = numeric;
    config.chrome = false;
    config.help = std::move(help);
    config.apply = std::move(apply);
    return config;
}

// The hex field's text without blanks and "#", whose length says whether it carries an alpha.
std::size_t hexDigitCount(std::string_view text) {
    // Blanks go first, then any run of "#" at either end, so " #1e90ff " counts as 6.
    text = InspectorValue::trimmed(text);
    while (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '#')
        text.remove_suffix(1);
    return text.size();
}

void paintSwatch(const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height,
                 const std::optional<InspectorColorValue>& color) {
    constexpr double radius = 4;
    cairo->begin_new_sub_path();
    cairo->arc(width - radius - 0.5, radius + 0.5, radius, -M_PI / 2, 0);
    cairo->arc(width - radius - 0.5, height - radius - 0.5, radius, 0, M_PI / 2);
    cairo->arc(radius + 0.5, height - radius - 0.5, radius, M_PI / 2, M_PI);
    cairo->arc(radius + 0.5, radius + 0.5, radius, M_PI, 3 * M_PI / 2);
    cairo->close_path();
    if (color) {
        cairo->set_source_rgba(std::clamp(color->red, 0.0, 1.0), std::clamp(color->green, 0.0, 1.0),
                               std::clamp(color->blue, 0.0, 1.0), color->alpha);
        cairo->fill_preserve();
    }
    cairo->set_source_rgba(1, 1, 1, 0.23);
    cairo->set_line_width(1);
    cairo->stroke();
}

} // namespace

// The field settings read m_title, not the title parameter, which has been moved from by then.
// This relies on m_title being declared before the fields, since members are initialised in
// declaration order.
InspectorColorRow::InspectorColorRow(std::string title, std::string css,
                                     std::function<void(const std::string&)> apply)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), m_title(std::move(title)), m_css(std::move(css)),
      m_apply(std::move(apply)),
      m_hexField(colorRowFieldConfig(m_title + " hex color", "", false,
                                     [this](const std::string& text) {
                                         if (auto color = colorForHex(text); color && m_apply)
                                             m_apply(*color);
                                     })),
      m_opacityField(colorRowFieldConfig(m_title + " opacity", "%", true, [this](const std::string& text) {
          if (auto color = colorForOpacity(text); color && m_apply) m_apply(*color);
      })) {
    InspectorStyle::install();
    add_css_class("inspector-color-row");
    applyInspectorSurface(*this);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, m_title.c_str(),
                                   -1);

    std::string chooseText = "Choose " + lowercasedTitle(m_title);
    m_swatch.add_css_class("inspector-color-swatch");
    m_swatch.set_has_frame(false);
    m_swatch.set_size_request(kSwatchSize, kSwatchSize);
    m_swatch.set_valign(Gtk::Align::CENTER);
    m_swatch.set_tooltip_text(chooseText);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_swatch.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   chooseText.c_str(), -1);
    m_swatchFill.set_size_request(kSwatchSize, kSwatchSize);
    m_swatchFill.set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height) {
        paintSwatch(cairo, width, height, m_uniform);
    });
    m_swatch.set_child(m_swatchFill);
    m_swatch.signal_clicked().connect([this] { togglePicker(); });
    append(m_swatch);
    append(m_hexField);
    m_opacityField.set_hexpand(false);
    append(m_opacityField);

    static constexpr const char* kSampleText = "Pick color from screen";
    m_sampler.add_css_class("inspector-color-sampler");
    m_sampler.set_has_frame(false);
    m_sampler.set_size_request(kSwatchSize, kSwatchSize);
    m_sampler.set_valign(Gtk::Align::CENTER);
    m_sampler.set_tooltip_text(kSampleText);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_sampler.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   kSampleText, -1);
    m_sampler.set_child(*makeSymbolImage("eyedropper", 11));
    m_sampler.signal_clicked().connect([this] { sampleScreen(); });
    append(m_sampler);
    // The sampler is shared and can outlive this row. Connecting through mem_fun lets sigc++ drop
    // the connection when the row is destroyed, which a plain lambda capturing this would not do.
    ScreenColorSampler::shared().signalAvailabilityChanged().connect(
        sigc::mem_fun(*this, &InspectorColorRow::updateSamplerVisibility));
    // The signal reports later changes only, so the present state is read once here.
    updateSamplerVisibility();
    update();
}

// The popover was attached by hand with set_parent, so it must be detached by hand before the
// swatch that holds it goes away.
InspectorColorRow::~InspectorColorRow() {
    if (m_picker) m_picker->unparent();
}

void InspectorColorRow::setCSS(const std::string& css) {
    // An unchanged text leaves the fields as they are.
    if (css == m_css) return;
    m_css = css;
    update();
}

// Derives everything shown from m_css. An alpha of 0.5 appears as 50 in the opacity field; without
// a single colour both fields show the mixed text, and the opacity field is widened from 48 to 64
// to hold it.
void InspectorColorRow::update() {
    m_uniform = InspectorColorValue::parseUniform(m_css);
    std::string mixed(InspectorValue::kMixed);
    m_hexField.setValue(m_uniform ? m_uniform->hex() : mixed);
    m_opacityField.setValue(m_uniform ? InspectorValue::number(m_uniform->alpha * 100) : mixed);
    m_opacityField.set_size_request(m_uniform ? kOpacityWidth : kMixedOpacityWidth, -1);
    m_swatchFill.queue_draw();
}

std::optional<std::string> InspectorColorRow::colorForHex(const std::string& text) const {
    auto parsed = InspectorColorValue::parseHex(text);
    if (!parsed) return std::nullopt;
    std::size_t digits = hexDigitCount(text);
    // Three or six digits carry no alpha, so the row's own is kept, or 1 if the row is mixed. In a
    // row at 40 %, "#ff0000" gives red with alpha 0.4. Any other accepted length keeps the alpha
    // that was parsed.
    if (digits == 3 || digits == 6) parsed->alpha = m_uniform ? m_uniform->alpha : 1;
    return parsed->css();
}

// Accepts the number with or without "%" and limits it to the valid range: "50%" gives 0.5 and
// "150" gives 1.
std::optional<std::string> InspectorColorRow::colorForOpacity(const std::string& text) const {
    std::string number;
    for (char character : text)
        if (character != '%') number += character;
    auto percent = InspectorValue::readFiniteNumber(InspectorValue::trimmed(number));
    // A mixed row is refused as well, because there is no single colour to give the new alpha to.
    if (!percent || !m_uniform) return std::nullopt;
    InspectorColorValue color = *m_uniform;
    color.alpha = std::clamp(*percent / 100, 0.0, 1.0);
    return color.css();
}

void InspectorColorRow::updateSamplerVisibility() {
    m_sampler.set_visible(ScreenColorSampler::shared().isAvailable());
}

// Keeps the pending pick in m_sample until its answer arrives. An answer without a colour applies
// nothing.
void InspectorColorRow::sampleScreen() {
    // A new pick replaces one still open; the older answer is dropped.
    m_sample = ScreenColorSampler::shared().pick([this](std::optional<ScreenColorSampler::Color> picked) {
        m_sample.reset();
        if (!picked || !m_apply) return;
        // The sampled colour's own opacity is not taken: the row keeps its alpha.
        InspectorColorValue color{picked->red, picked->green, picked->blue, m_uniform ? m_uniform->alpha : 1};
        m_apply(color.css());
    });
}

// A click on the swatch closes an open picker; otherwise it builds a new one from the row's
// present colour, or from opaque white when the row is mixed.
void InspectorColorRow::togglePicker() {
    if (m_picker && m_picker->get_visible()) {
        m_picker->popdown();
        return;
    }
    // The previous popover is still attached to the swatch and has to be detached before the
    // assignment below destroys it.
    if (m_picker) m_picker->unparent();
    // Seeded for this presentation only: later colours of the row do not reseed it.
    m_picker = std::make_unique<InspectorColorPopover>(m_uniform.value_or(InspectorColorValue{1, 1, 1, 1}),
                                                       [this](const std::string& css) {
                                                           if (m_apply) m_apply(css);
                                                       });
    // A popover needs a parent before it can be shown, and the parent is also what it points at.
    m_picker->set_parent(m_swatch);
    m_picker->popup();
}

} // namespace morvex
