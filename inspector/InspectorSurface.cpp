#include "inspector/InspectorSurface.h"

#include "inspector/InspectorStyle.h"

namespace morvex {

namespace {
constexpr int kSurfaceHeight = 28;
}

void applyInspectorSurface(Gtk::Widget& widget, bool grows) {
    InspectorStyle::install();
    widget.add_css_class("inspector-surface");
    widget.set_size_request(-1, kSurfaceHeight);
    if (grows) {
        widget.add_css_class("grows");
        return;
    }
    widget.remove_css_class("grows");
    // GTK has no maximum height: a one-line surface keeps its natural
    // height instead of stretching with a taller row.
    widget.set_vexpand(false);
    if (widget.get_valign() == Gtk::Align::FILL) widget.set_valign(Gtk::Align::CENTER);
}

} // namespace morvex
