#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Gtk {
class Widget;
}

namespace morvex::test {

// The widget as it is on the X server's screen, as PNG bytes: what a person
// sees, web views included, which a widget paintable may leave out. Empty
// without X or when the widget is not shown.
std::vector<std::uint8_t> captureOnScreen(Gtk::Widget& widget);

// The whole screen of the X display named `display` (as in $DISPLAY), as
// PNG bytes; empty when the display cannot be opened.
std::vector<std::uint8_t> captureXScreen(const std::string& display);

// Gives the keyboard focus to the largest window shown on the X display named
// `display`, as a person clicking into it would, so its application becomes
// the active one. There is no window manager on a test display to do it.
bool focusLargestWindow(const std::string& display);

} // namespace morvex::test
