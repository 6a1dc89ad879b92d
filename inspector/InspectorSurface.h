#pragma once

#include <gtkmm/widget.h>

namespace morvex {

// The frame of a one-line input of the kit: 28 px high (at least 28 when it
// `grows` with multi-line content), filled with the well colour, radius 6,
// outlined in the accent while focus is within, lighter under the pointer.
void applyInspectorSurface(Gtk::Widget& widget, bool grows = false);

} // namespace morvex
