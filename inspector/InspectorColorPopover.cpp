/*
 * Edits one colour held as hue, saturation, brightness and alpha in m_color. Dragging in the
 * square sets saturation and brightness, and the two sliders set hue and alpha; each change
 * updates m_color first and then goes through publish, which sends the whole colour as CSS text.
 * setColor fills the controls from outside and raises m_seeding meanwhile, so that the sliders'
 * own change signals are not reported as edits.
 */
#include "inspector/InspectorColorPopover.h"

#include "inspector/InspectorStyle.h"

#include <algorithm>
#include <gtkmm/gesturedrag.h>

namespace morvex {

namespace {

constexpr int kPickerWidth = 220;
constexpr int kSquareHeight = 190;

// Stacks three layers: the pure hue, white fading out to the right, and black growing towards the
// bottom. Saturation therefore runs left to right and brightness bottom to top. In a 220 by 190
// square, saturation 0.25 and brightness 0.8 put the ring at x 55, y 38.
void paintSaturationBrightnessSquare(const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height,
                                     const InspectorHSBColor& color) {
    auto pure = InspectorColorValue::fromHSB({color.hue, 1, 1, 1});
    cairo->set_source_rgb(pure.red, pure.green, pure.blue);
    cairo->paint();
    auto whiteToClear = Cairo::LinearGradient::create(0, 0, width, 0);
    whiteToClear->add_color_stop_rgba(0, 1, 1, 1, 1);
    whiteToClear->add_color_stop_rgba(1, 1, 1, 1, 0);
    cairo->set_source(whiteToClear);
    cairo->paint();
    auto clearToBlack = Cairo::LinearGradient::create(0, 0, 0, height);
    clearToBlack->add_color_stop_rgba(0, 0, 0, 0, 0);
    clearToBlack->add_color_stop_rgba(1, 0, 0, 0, 1);
    cairo->set_source(clearToBlack);
    cairo->paint();
    // The picked point: a white ring with a dark edge, visible on any colour.
    double x = color.saturation * width;
    double y = (1 - color.brightness) * height;
    cairo->arc(x, y, 6, 0, 2 * M_PI);
    cairo->set_source_rgba(0, 0, 0, 0.5);
    cairo->set_line_width(3);
    // Keeps the circle so that the narrower white line can be drawn over the same path, leaving
    // 0.75 of dark on either side.
    cairo->stroke_preserve();
    cairo->set_source_rgb(1, 1, 1);
    cairo->set_line_width(1.5);
    cairo->stroke();
}

void setUpUnitSlider(Gtk::Scale& scale, const char* accessibleName) {
    scale.set_range(0, 1);
    scale.set_increments(0.01, 0.1);
    scale.set_draw_value(false);
    scale.set_hexpand(true);
    gtk_accessible_update_property(GTK_ACCESSIBLE(scale.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   accessibleName, -1);
}

} // namespace

InspectorColorPopover::InspectorColorPopover(const InspectorColorValue& initial,
                                             std::function<void(const std::string&)> apply)
    : m_color(initial.hsb()), m_apply(std::move(apply)) {
    InspectorStyle::install();
    add_css_class(InspectorStyle::kDarkScheme);
    add_css_class("inspector-color-popover");
    m_content.set_size_request(kPickerWidth, -1);
    m_square.set_size_request(kPickerWidth, kSquareHeight);
    m_square.set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height) {
        paintSaturationBrightnessSquare(cairo, width, height, m_color);
    });
    auto pick = Gtk::GestureDrag::create();
    pick->signal_drag_begin().connect([this](double x, double y) { pickInSquare(x, y); });
    // Updates report an offset from the start of the drag, so the start point is added back. The
    // gesture is captured as a plain pointer because a counted one held by its own handler would
    // keep it alive.
    pick->signal_drag_update().connect([this, gesture = pick.get()](double offsetX, double offsetY) {
        double startX = 0, startY = 0;
        gesture->get_start_point(startX, startY);
        pickInSquare(startX + offsetX, startY + offsetY);
    });
    m_square.add_controller(pick);
    m_content.append(m_square);

    setUpUnitSlider(m_hue, "Hue");
    m_hue.add_css_class("inspector-hue-slider");
    m_hue.signal_value_changed().connect([this] {
        m_color.hue = m_hue.get_value();
        m_square.queue_draw();
        publish();
    });
    m_content.append(m_hue);
    setUpUnitSlider(m_alpha, "Opacity");
    m_alpha.signal_value_changed().connect([this] {
        m_color.alpha = m_alpha.get_value();
        publish();
    });
    m_content.append(m_alpha);
    set_child(m_content);
    // Comes last because the sliders need their range before they can take a value.
    setColor(m_color);
}

// Setting a slider runs its change handler at once, and that handler calls publish; the flag must
// stay up until both sliders are set.
void InspectorColorPopover::setColor(const InspectorHSBColor& color) {
    m_seeding = true;
    m_color = color;
    m_hue.set_value(color.hue);
    m_alpha.set_value(color.alpha);
    m_square.queue_draw();
    m_seeding = false;
}

void InspectorColorPopover::pickInSquare(double x, double y) {
    // At least 1, so that a square without a size yet does not cause a division by zero.
    double width = std::max(m_square.get_width(), 1);
    double height = std::max(m_square.get_height(), 1);
    // A drag may leave the square, and its point is then held to the edge: x 330 in a width of 220
    // gives 1.
    m_color.saturation = std::clamp(x / width, 0.0, 1.0);
    m_color.brightness = std::clamp(1 - y / height, 0.0, 1.0);
    m_square.queue_draw();
    publish();
}

void InspectorColorPopover::publish() {
    if (m_seeding || !m_apply) return;
    m_apply(InspectorColorValue::fromHSB(m_color).css());
}

} // namespace morvex
