#pragma once

#include <gtkmm/widget.h>

namespace morvex {

// The look of one row of a sidebar tree or list: 28 px and 12 px text, or
// 25 px and 11 px when `nested`; a selected row takes the accent fill, hover
// a fainter one. Call again to change the state; the caller pads the row.
void applySidebarTreeRow(Gtk::Widget& row, bool selected, bool nested);

} // namespace morvex
