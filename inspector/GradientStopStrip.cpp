/*
 * Draws a gradient with its stop handles and turns pointer and key input into requests to the
 * owner. A press either grabs the topmost handle and fills m_drag or remembers a tap in m_tapX;
 * the drag updates that follow only change m_drag, and the release reports one move or one added
 * stop. The stop list itself changes only through setStops, so an edit lasts only if the owner
 * answers with new stops. Painting and hit testing both use displayedStops, which keeps the handle
 * under the pointer the same as the one on screen.
 */
#include "inspector/GradientStopStrip.h"

#include <algorithm>
#include <cmath>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/snapshot.h>

namespace morvex {

namespace {

constexpr double kCheckerSize = 6;
constexpr double kCornerRadius = 4;
// A pointer that travels no further than this only selects.
constexpr double kMoveThreshold = 1;

// Leaves a closed path for the caller to clip or stroke. Cairo's y axis points down, so the angles
// run clockwise from the top right corner, and each arc is joined to the previous one by a
// straight edge.
void addRoundedRectangle(const Cairo::RefPtr<Cairo::Context>& cairo, double width, double height,
                         double radius) {
    // Without a new sub-path, cairo would draw a line from any current point to the first arc.
    cairo->begin_new_sub_path();
    cairo->arc(width - radius, radius, radius, -M_PI / 2, 0);
    cairo->arc(width - radius, height - radius, radius, 0, M_PI / 2);
    cairo->arc(radius, height - radius, radius, M_PI / 2, M_PI);
    cairo->arc(radius, radius, radius, M_PI, 3 * M_PI / 2);
    cairo->close_path();
}

void paintStrip(const Cairo::RefPtr<Cairo::Context>& cairo, double width, double height,
                const std::vector<InspectorGradientStop>& displayed, int selected) {
    addRoundedRectangle(cairo, width, height, kCornerRadius);
    cairo->clip();
    // Checkerboard at 60 % of white at 55 %, so transparent stops read as such.
    cairo->set_source_rgba(1, 1, 1, 0.55 * 0.6);
    // The last column and row may reach past the strip, and the clip cuts them off. At a width of
    // 20, columns 0 to 3 are visited and the last spans 18 to 24.
    for (int column = 0; column * kCheckerSize < width; ++column)
        for (int row = 0; row * kCheckerSize < height; ++row)
            if ((column + row) % 2 == 0)
                cairo->rectangle(column * kCheckerSize, row * kCheckerSize, kCheckerSize, kCheckerSize);
    cairo->fill();

    // Only a copy is sorted. The handles below need the original order, because the selected index
    // counts in it. The stable sort keeps stops at equal positions in list order.
    auto sorted = displayed;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& left, const auto& right) { return left.position < right.position; });
    auto gradient = Cairo::LinearGradient::create(0, 0, width, 0);
    for (const InspectorGradientStop& stop : sorted) {
        const auto& color = stop.color;
        // Positions are percentages and cairo offsets run from 0 to 1, so 25 becomes 0.25.
        gradient->add_color_stop_rgba(std::clamp(stop.position / 100, 0.0, 1.0),
                                      std::clamp(color.red, 0.0, 1.0), std::clamp(color.green, 0.0, 1.0),
                                      std::clamp(color.blue, 0.0, 1.0), color.alpha);
    }
    cairo->set_source(gradient);
    cairo->paint();

    addRoundedRectangle(cairo, width - 1, height - 1, kCornerRadius);
    cairo->set_source_rgba(1, 1, 1, 0.28);
    cairo->set_line_width(1);
    cairo->save();
    cairo->translate(0.5, 0.5);
    cairo->stroke();
    cairo->restore();

    double radius = GradientStripGeometry::kHandleDiameter / 2;
    // Handles are painted in list order, so a later one covers an earlier one; handleAt searches
    // backwards to match.
    for (std::size_t index = 0; index < displayed.size(); ++index) {
        const auto& stop = displayed[index];
        double x = GradientStripGeometry::handleCenterX(stop.position, width);
        cairo->arc(x, height / 2, radius, 0, 2 * M_PI);
        cairo->set_source_rgba(std::clamp(stop.color.red, 0.0, 1.0), std::clamp(stop.color.green, 0.0, 1.0),
                               std::clamp(stop.color.blue, 0.0, 1.0), stop.color.alpha);
        cairo->fill();
        bool isSelected = static_cast<int>(index) == selected;
        double border = isSelected ? 2 : 1;
        // The ring is drawn half its width inwards so that its outer edge meets the edge of the
        // disc. For the selected handle the border is 2, so the line is centred 1 inside the
        // radius.
        cairo->arc(x, height / 2, radius - border / 2, 0, 2 * M_PI);
        if (isSelected)
            cairo->set_source_rgb(1, 1, 1);
        else
            cairo->set_source_rgba(0, 0, 0, 0.8);
        cairo->set_line_width(border);
        cairo->stroke();
    }
}

} // namespace

GradientStopStrip::GradientStopStrip(std::vector<InspectorGradientStop> stops, int selected,
                                     std::function<void(int)> select, std::function<void(double)> add,
                                     std::function<void(int, double)> move)
    : Glib::ObjectBase("MorvexGradientStopStrip"), m_stops(std::move(stops)), m_selected(selected),
      m_select(std::move(select)), m_add(std::move(add)), m_move(std::move(move)) {
    add_css_class("gradient-stop-strip");
    set_focusable(true);
    set_hexpand(true);
    set_valign(Gtk::Align::CENTER);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Gradient stops",
                                   -1);

    auto drag = Gtk::GestureDrag::create();
    drag->set_button(GDK_BUTTON_PRIMARY);
    drag->signal_drag_begin().connect([this](double x, double y) { pressed(x, y); });
    drag->signal_drag_update().connect([this](double offsetX, double) { dragged(offsetX); });
    drag->signal_drag_end().connect([this](double offsetX, double) { released(offsetX); });
    add_controller(drag);

    auto keys = Gtk::EventControllerKey::create();
    // The false connects this handler ahead of the default one, and its result tells GTK whether
    // the key was used up.
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) { return keyPressed(keyval); }, false);
    add_controller(keys);
}

void GradientStopStrip::setStops(std::vector<InspectorGradientStop> stops, int selected) {
    m_stops = std::move(stops);
    m_selected = selected;
    queue_draw();
}

// Lays the running drag over a copy of the owner's stops. The index is checked because setStops
// can shorten the list while a drag is in progress.
std::vector<InspectorGradientStop> GradientStopStrip::displayedStops() const {
    auto displayed = m_stops;
    if (m_drag && m_drag->index >= 0 && m_drag->index < static_cast<int>(displayed.size()))
        displayed[static_cast<std::size_t>(m_drag->index)].position = m_drag->position;
    return displayed;
}

Gtk::SizeRequestMode GradientStopStrip::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

// The height is fixed, while the width may shrink to two handle diameters and asks for 200 by
// default. A baseline of -1 tells GTK there is none.
void GradientStopStrip::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                      int& minimumBaseline, int& naturalBaseline) const {
    bool horizontal = orientation == Gtk::Orientation::HORIZONTAL;
    minimum = horizontal ? static_cast<int>(GradientStripGeometry::kHandleDiameter * 2)
                         : static_cast<int>(GradientStripGeometry::kHeight);
    natural = horizontal ? 200 : minimum;
    minimumBaseline = naturalBaseline = -1;
}

void GradientStopStrip::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    double width = get_width(), height = get_height();
    auto cairo = snapshot->append_cairo(Gdk::Rectangle(0, 0, get_width(), get_height()));
    paintStrip(cairo, width, height, displayedStops(), m_selected);
}

std::optional<int> GradientStopStrip::handleAt(double x, double y) const {
    double radius = GradientStripGeometry::kHandleDiameter / 2;
    auto displayed = displayedStops();
    // Later handles lie on top.
    for (int index = static_cast<int>(displayed.size()) - 1; index >= 0; --index) {
        double centerX = GradientStripGeometry::handleCenterX(
            displayed[static_cast<std::size_t>(index)].position, get_width());
        // The hit area is the round handle with its edge included, not its bounding box.
        if (std::hypot(x - centerX, y - get_height() / 2.0) <= radius) return index;
    }
    return std::nullopt;
}

// Takes the focus so that the arrow keys reach the strip afterwards. The drag state is set before
// the owner hears of the selection, so a setStops call made from that callback already finds the
// drag in place.
void GradientStopStrip::pressed(double x, double y) {
    grab_focus();
    m_tapX.reset();
    if (auto index = handleAt(x, y)) {
        double start = m_stops[static_cast<std::size_t>(*index)].position;
        m_drag = DragState{*index, start, start, false};
        if (m_select) m_select(*index);
        return;
    }
    m_tapX = x;
}

void GradientStopStrip::dragged(double offsetX) {
    if (!m_drag) return;
    // Computed from the starting position and the total offset, not from the last position, so
    // rounding or clamping in one step does not build up in the next.
    m_drag->position = GradientStripGeometry::draggedPosition(m_drag->start, offsetX, get_width());
    // Once set, this stays set: a drag that goes out 10 and comes back to 0 still counts as a
    // move.
    if (std::fabs(offsetX) > kMoveThreshold) m_drag->moved = true;
    queue_draw();
}

void GradientStopStrip::released(double offsetX) {
    if (m_drag) {
        // Takes in the final offset, which may differ from the last update.
        dragged(offsetX);
        auto drag = *m_drag;
        // The drag is cleared before the owner is called, so displayedStops already shows the
        // owner's list if the callback asks for it or replaces it.
        m_drag.reset();
        queue_draw();
        if (drag.moved && m_move) m_move(drag.index, drag.position);
        return;
    }
    auto tapX = std::exchange(m_tapX, std::nullopt);
    if (!tapX || std::fabs(offsetX) > kMoveThreshold) return;
    // No position means the geometry helper found no stop to add for this tap, and the owner is
    // not asked.
    if (auto position = GradientStripGeometry::addedPosition(*tapX, get_width(), m_stops); position && m_add)
        m_add(*position);
}

// Returns false for keys it does not use, or when no valid stop is selected, so that they can
// travel on. Each press asks for a step of one percent, held within 0 and 100: from 99.5, Right
// gives 100.
bool GradientStopStrip::keyPressed(unsigned keyval) {
    if (keyval != GDK_KEY_Left && keyval != GDK_KEY_Right) return false;
    if (m_selected < 0 || m_selected >= static_cast<int>(m_stops.size())) return false;
    double position = displayedStops()[static_cast<std::size_t>(m_selected)].position;
    position = std::clamp(position + (keyval == GDK_KEY_Right ? 1 : -1), 0.0, 100.0);
    if (m_move) m_move(m_selected, position);
    return true;
}

} // namespace morvex
