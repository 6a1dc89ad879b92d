#pragma once

#include "canvas/CanvasSubview.h"

#include <gtkmm/widget.h>

namespace morvex {

// A child of the canvas that only decorates it: it lets every click through
// to the canvas and the item views below.
//
// FIXME: the floating comments panel arrives with comments; until then it
// holds the panel's place above every item view and draws nothing.
class CanvasOverlayView : public Gtk::Widget, public CanvasSubview {
  public:
    CanvasOverlayView();

  protected:
    void frameDidChange() override;
    void hiddenDidChange() override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
};

} // namespace morvex
