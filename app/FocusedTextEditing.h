#pragma once

namespace Gtk {
class Application;
}

namespace morvex {

enum class TextEdit { cut, copy, paste, undo, redo };

// The application's shortcuts for these edits run before any widget sees the
// key, so each first asks here: when the focused widget of the active window
// edits text (an entry, a text view, a page being played), it is given the
// edit and the answer is true; the canvas then does nothing.
bool sendToFocusedText(Gtk::Application& application, TextEdit edit);

} // namespace morvex
