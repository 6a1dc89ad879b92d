#pragma once

#include <cstdint>
#include <vector>

namespace Gtk {
class Widget;
}

namespace morvex::test {

// The widget as it is on the X server's screen, as PNG bytes: what a person
// sees, web views included, which a widget paintable may leave out. Empty
// without X or when the widget is not shown.
std::vector<std::uint8_t> captureOnScreen(Gtk::Widget& widget);

} // namespace morvex::test
