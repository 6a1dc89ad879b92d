#pragma once

#include "inspector/InspectorField.h"
#include "inspector/ScreenColorSampler.h"
#include "inspector/values/InspectorColorValue.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

class InspectorColorPopover;

// The one-line colour editor: a swatch that opens the HSB picker, a hex
// field, an opacity field in percent and, where the desktop offers one, a
// screen colour sampler. Everything shown is derived from the
// owner's CSS text; every edit leaves as a new colour text through `apply`.
// A text whose colours disagree (or hold none) is mixed.
class InspectorColorRow : public Gtk::Box {
  public:
    InspectorColorRow(std::string title, std::string css, std::function<void(const std::string&)> apply);
    ~InspectorColorRow() override;

    void setCSS(const std::string& css);
    const std::string& css() const { return m_css; }

    Gtk::Button& swatch() { return m_swatch; }
    InspectorField& hexField() { return m_hexField; }
    InspectorField& opacityField() { return m_opacityField; }
    // Shown only while the desktop can pick a colour on screen.
    Gtk::Button& sampler() { return m_sampler; }
    // The open picker, if any.
    InspectorColorPopover* picker() { return m_picker.get(); }

    // What committing text in the hex or opacity field applies; nothing when
    // the text is refused.
    std::optional<std::string> colorForHex(const std::string& text) const;
    std::optional<std::string> colorForOpacity(const std::string& text) const;

  private:
    void togglePicker();
    void update();
    void updateSamplerVisibility();
    void sampleScreen();

    std::string m_title;
    std::string m_css;
    std::optional<InspectorColorValue> m_uniform;
    std::function<void(const std::string&)> m_apply;
    Gtk::Button m_swatch;
    Gtk::DrawingArea m_swatchFill;
    InspectorField m_hexField;
    InspectorField m_opacityField;
    Gtk::Button m_sampler;
    std::unique_ptr<ScreenColorSampler::Pick> m_sample;
    std::unique_ptr<InspectorColorPopover> m_picker;
};

} // namespace morvex
