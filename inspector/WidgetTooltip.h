#pragma once

#include <gtkmm/widget.h>
#include <string_view>

namespace morvex {

// Gives `widget` the tooltip `text` unless it shows that text already.
// Every setting makes GTK ask the X server where the pointer is, a round
// trip each time, and views updated at every change of the store, or rows
// given other content, set theirs again and again.
void setTooltipWhenChanged(Gtk::Widget& widget, std::string_view text);

} // namespace morvex
