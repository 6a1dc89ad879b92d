#pragma once

#include "inspector/values/InspectorGradient.h"

#include <functional>
#include <gtkmm/widget.h>
#include <optional>
#include <vector>

namespace morvex {

// The gradient preview over a checkerboard with one draggable handle per
// stop. The owner keeps the stops and the selection; the strip only asks it
// to select (at every press on a handle), add (a tap away from every stop)
// and move (once at the end of a drag that travelled, or per arrow key).
class GradientStopStrip : public Gtk::Widget {
  public:
    GradientStopStrip(std::vector<InspectorGradientStop> stops, int selected, std::function<void(int)> select,
                      std::function<void(double)> add, std::function<void(int, double)> move);

    void setStops(std::vector<InspectorGradientStop> stops, int selected);
    // The stops as drawn: the dragged stop at the drag's position.
    std::vector<InspectorGradientStop> displayedStops() const;
    int selected() const { return m_selected; }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    struct DragState {
        int index;
        double start;
        double position;
        bool moved;
    };

    std::optional<int> handleAt(double x, double y) const;
    void pressed(double x, double y);
    void dragged(double offsetX);
    void released(double offsetX);
    bool keyPressed(unsigned keyval);

    std::vector<InspectorGradientStop> m_stops;
    int m_selected;
    std::function<void(int)> m_select;
    std::function<void(double)> m_add;
    std::function<void(int, double)> m_move;
    std::optional<DragState> m_drag;
    // A press that began on no handle: a tap, if it does not travel.
    std::optional<double> m_tapX;
};

} // namespace morvex
