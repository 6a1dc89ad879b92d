/*
 * Sends made-up pointer and key events to an X display through the XTEST functions, which are kept
 * together with the display connection in one private object. The calls that act on the display
 * first ask whether both the connection and the functions are there, and return false without
 * sending anything if not. They then queue their requests in order and end with XSync or XFlush,
 * since Xlib otherwise may keep them in its buffer. Points are given in root window coordinates,
 * the same ones in which the largest window is reported.
 */
#include "tests/app/DisplayInput.h"

#include "tests/canvas/XTestFunctions.h"

// Xlib's macros clash with other headers' names: last, and alone in its batch.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cstdlib>

namespace morvex::test {

struct DisplayInput::Library : XTestFunctions {
    Display* display = nullptr;

    // This body runs before the base part is destroyed, so the extension's functions are still
    // whole while the connection closes.
    ~Library() {
        if (display) XCloseDisplay(display);
    }

    ::Window largest(DisplayInput::Window& found) const {
        ::Window root = DefaultRootWindow(display), parent = 0, best = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        // Only direct children of the root are looked at, so their positions are already screen
        // positions.
        if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
        long bestArea = 0;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
            // Unmapped windows and InputOnly ones show nothing on the screen, however large they
            // are.
            if (attributes.map_state != IsViewable || attributes.c_class != InputOutput) continue;
            long area = long(attributes.width) * attributes.height;
            // On equal areas the first one stays, which is the lower in the stack, as XQueryTree
            // lists children from bottom to top.
            if (area <= bestArea) continue;
            bestArea = area;
            best = children[i];
            // Written only along with a new best, so the caller's value stays untouched when no
            // window qualifies.
            found = {attributes.x, attributes.y, attributes.width, attributes.height};
        }
        if (children) XFree(children);
        return best;
    }
};

DisplayInput::DisplayInput(const std::string& display) : m_library(std::make_unique<Library>()) {
    // XOpenDisplay gives null when it cannot connect. The constructor does not report that;
    // available() does.
    m_library->display = XOpenDisplay(display.c_str());
}

// Defined here because the unique_ptr's deleter needs the complete Library, which the header only
// declares.
DisplayInput::~DisplayInput() = default;

bool DisplayInput::available() const {
    return m_library->display && m_library->loaded();
}

bool DisplayInput::largestWindow(Window& found) {
    return available() && m_library->largest(found) != 0;
}

bool DisplayInput::focusLargestWindow() {
    Window ignored;
    ::Window window = available() ? m_library->largest(ignored) : 0;
    if (!window) return false;
    XRaiseWindow(m_library->display, window);
    XSetInputFocus(m_library->display, window, RevertToParent, CurrentTime);
    // Waits until the server has handled the requests, so keys sent next find the focus already
    // moved.
    XSync(m_library->display, False);
    return true;
}

bool DisplayInput::click(int x, int y) {
    if (!available()) return false;
    // Button events carry no position and happen where the pointer is, so the motion must come
    // first. Screen -1 means the one the pointer is on.
    m_library->fakeMotion(m_library->display, -1, x, y, 0);
    m_library->fakeButton(m_library->display, 1, True, 0);
    m_library->fakeButton(m_library->display, 1, False, 0);
    XSync(m_library->display, False);
    return true;
}

bool DisplayInput::wheel(int x, int y, int notches) {
    if (!available()) return false;
    m_library->fakeMotion(m_library->display, -1, x, y, 0);
    // X reports the wheel as buttons 4 (up) and 5 (down).
    unsigned int button = notches < 0 ? 4 : 5;
    // A notch is one press and release: -3 sends three pairs of button 4, and 0 only moves the
    // pointer.
    for (int notch = 0; notch < std::abs(notches); ++notch) {
        m_library->fakeButton(m_library->display, button, True, 0);
        m_library->fakeButton(m_library->display, button, False, 0);
    }
    XSync(m_library->display, False);
    return true;
}

bool DisplayInput::drag(int fromX, int fromY, int toX, int toY) {
    if (!available()) return false;
    constexpr int kSteps = 12;
    m_library->fakeMotion(m_library->display, -1, fromX, fromY, 0);
    m_library->fakeButton(m_library->display, 1, True, 0);
    // Multiplying before dividing keeps the integer steps even and lands the last one exactly on
    // the target: from 100 to 220 the pointer passes 110, 120 and so on to 220. The 10 ms delays
    // spread the whole drag over about 130 ms.
    for (int step = 1; step <= kSteps; ++step)
        m_library->fakeMotion(m_library->display, -1, fromX + (toX - fromX) * step / kSteps,
                              fromY + (toY - fromY) * step / kSteps, 10);
    m_library->fakeButton(m_library->display, 1, False, 10);
    XSync(m_library->display, False);
    return true;
}

bool DisplayInput::wheelButton(int x, int y, unsigned int button) {
    if (!available()) return false;
    m_library->fakeMotion(m_library->display, -1, x, y, 0);
    m_library->fakeButton(m_library->display, button, True, 0);
    m_library->fakeButton(m_library->display, button, False, 0);
    // Sends the requests without waiting for the server to handle them, unlike the XSync of the
    // other calls.
    XFlush(m_library->display);
    return true;
}

bool DisplayInput::tap(unsigned long keysym, bool control) {
    if (!available()) return false;
    ::KeyCode key = XKeysymToKeycode(m_library->display, keysym);
    ::KeyCode controlKey = XKeysymToKeycode(m_library->display, XK_Control_L);
    // Keycode 0 means the keyboard map has no such key. A map without Control fails the call even
    // when Control is not asked for. Shift is never pressed, so a keysym from a key's shifted
    // level produces the unshifted one.
    if (key == 0 || controlKey == 0) return false;
    // Control goes down before the key and up after it, so both of the key's events carry the
    // modifier.
    if (control) m_library->fakeKey(m_library->display, controlKey, True, 0);
    m_library->fakeKey(m_library->display, key, True, 0);
    m_library->fakeKey(m_library->display, key, False, 0);
    if (control) m_library->fakeKey(m_library->display, controlKey, False, 0);
    XSync(m_library->display, False);
    return true;
}

} // namespace morvex::test
