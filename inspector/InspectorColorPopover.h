#pragma once

#include "inspector/values/InspectorColorValue.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/popover.h>
#include <gtkmm/scale.h>
#include <string>

namespace morvex {

// The hue, saturation, brightness and alpha picker a colour swatch opens:
// a saturation-brightness square, a hue slider and an opacity slider. Every
// change applies the whole colour at once (live); opening and closing apply
// nothing, and a change of the owner's colour does not reseed it.
class InspectorColorPopover : public Gtk::Popover {
  public:
    InspectorColorPopover(const InspectorColorValue& initial, std::function<void(const std::string&)> apply);

    const InspectorHSBColor& color() const { return m_color; }
    void setColor(const InspectorHSBColor& color);

    Gtk::DrawingArea& square() { return m_square; }
    Gtk::Scale& hueSlider() { return m_hue; }
    Gtk::Scale& alphaSlider() { return m_alpha; }

  private:
    void pickInSquare(double x, double y);
    void publish();

    InspectorHSBColor m_color;
    std::function<void(const std::string&)> m_apply;
    Gtk::Box m_content{Gtk::Orientation::VERTICAL, 10};
    Gtk::DrawingArea m_square;
    Gtk::Scale m_hue;
    Gtk::Scale m_alpha;
    bool m_seeding = false;
};

} // namespace morvex
