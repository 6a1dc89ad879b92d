#pragma once

namespace Gtk {
class Popover;
}

namespace morvex {

// While `popover` is up it holds the keyboard, and the window's shortcuts
// (Ctrl+Q, Ctrl+K…) went nowhere until the person clicked back into the
// window. Keys that the popover's own widgets leave alone run the action the
// application binds them to.
void forwardApplicationShortcuts(Gtk::Popover& popover);

} // namespace morvex
