#pragma once

#include <gtkmm/widget.h>
#include <string_view>

namespace morvex {

// Shows a canvas cursor by name on the widget and everything in it that
// sets none of its own. The comment cursor is the canvas's own bubble,
// with its hot spot 4 points in from the bubble's top-left corner; every
// other name is the desktop theme's. Over side panels, text being edited
// and buttons, their own cursors show instead.
void showCanvasCursor(Gtk::Widget& widget, std::string_view name);

} // namespace morvex
