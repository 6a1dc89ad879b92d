#include "canvas/CanvasOverlayView.h"

namespace morvex {

CanvasOverlayView::CanvasOverlayView() : Glib::ObjectBase("MorvexCanvasOverlayView") {
    set_can_target(false);
    set_focusable(false);
}

void CanvasOverlayView::frameDidChange() {
    if (auto* parent = get_parent()) parent->queue_allocate();
}

void CanvasOverlayView::hiddenDidChange() {
    set_visible(!isHidden());
}

void CanvasOverlayView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                      int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

} // namespace morvex
