#pragma once

#include <memory>

namespace Gtk {
class Widget;
}

namespace morvex::test {

// Real pointer and keyboard input through the X server's XTEST extension,
// so that events take the same road as a person's: X server, GDK, GTK
// propagation, and WebKit's own hit testing. The extension's library is
// loaded at run time; without it (or without X) the pointer is unavailable.
class XTestPointer {
  public:
    XTestPointer();
    ~XTestPointer();
    XTestPointer(const XTestPointer&) = delete;
    XTestPointer& operator=(const XTestPointer&) = delete;

    bool available() const;

    // `x` and `y` are in `widget`'s own coordinates; the widget must be in a shown window.
    bool moveTo(Gtk::Widget& widget, double x, double y);
    bool click(int button = 1);
    // Gives the widget's window the keyboard focus, making it the active window.
    bool focusWindow(Gtk::Widget& widget);
    // Half a click, for drags: press, move, release.
    bool press(int button = 1);
    bool release(int button = 1);
    // Wheel notches: positive down, negative up.
    bool wheel(int notches);
    bool holdControl(bool down);
    // `keysym` is an X keysym (XK_Escape, XK_Shift_L, XK_a, …).
    bool holdKey(unsigned long keysym, bool down);
    // Presses and releases a key, as typing it.
    bool tapKey(unsigned long keysym);

  private:
    struct Library;
    std::unique_ptr<Library> m_library;
};

} // namespace morvex::test
