#include "tests/canvas/XTestPointer.h"

#include "tests/canvas/XTestFunctions.h"
#include "tests/support/ui/MainLoopWait.h"

#include <cmath>
#include <cstdlib>
#include <gtkmm/native.h>
#include <gtkmm/widget.h>

// Xlib's macros clash with glibmm's names: after every gtkmm header.
#include <gdk/x11/gdkx.h>

namespace morvex::test {

struct XTestPointer::Library : XTestFunctions {
    Display* display = nullptr;
};

XTestPointer::XTestPointer() : m_library(std::make_unique<Library>()) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    m_library->display = gdk_x11_display_get_xdisplay(display);
}

XTestPointer::~XTestPointer() = default;

bool XTestPointer::available() const {
    return m_library->display && m_library->loaded();
}

bool XTestPointer::moveTo(Gtk::Widget& widget, double x, double y) {
    if (!available()) return false;
    auto* native = widget.get_native();
    if (!native) return false;
    // The caller's point comes from the state; the display delivers input by
    // what is laid out on screen, which catches up at the next frame. A person
    // aims at what is drawn, so the pointer waits for the drawing too.
    if (!waitForPaint(widget.gobj())) return false;
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y)), out;
    if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native->gobj()), &in, &out)) return false;
    double offsetX = 0, offsetY = 0;
    gtk_native_get_surface_transform(native->gobj(), &offsetX, &offsetY);
    Window surface = gdk_x11_surface_get_xid(gtk_native_get_surface(native->gobj()));
    Window child = 0;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates(m_library->display, surface, DefaultRootWindow(m_library->display),
                          static_cast<int>(std::lround(out.x + offsetX)),
                          static_cast<int>(std::lround(out.y + offsetY)), &rootX, &rootY, &child);
    m_library->fakeMotion(m_library->display, -1, rootX, rootY, 0);
    XSync(m_library->display, False);
    return true;
}

bool XTestPointer::focusWindow(Gtk::Widget& widget) {
    if (!available()) return false;
    auto* native = widget.get_native();
    if (!native) return false;
    // Without a window manager nothing hands out the keyboard focus: the
    // display is told directly, as a manager would on a click.
    Window surface = gdk_x11_surface_get_xid(gtk_native_get_surface(native->gobj()));
    XSetInputFocus(m_library->display, surface, RevertToParent, CurrentTime);
    XSync(m_library->display, False);
    return true;
}

bool XTestPointer::click(int button) {
    return press(button) && release(button);
}

bool XTestPointer::press(int button) {
    if (!available()) return false;
    m_library->fakeButton(m_library->display, static_cast<unsigned>(button), True, 0);
    XSync(m_library->display, False);
    return true;
}

bool XTestPointer::release(int button) {
    if (!available()) return false;
    m_library->fakeButton(m_library->display, static_cast<unsigned>(button), False, 0);
    XSync(m_library->display, False);
    return true;
}

bool XTestPointer::wheel(int notches) {
    for (int i = 0; i < std::abs(notches); ++i)
        if (!click(notches > 0 ? 5 : 4)) return false;
    return true;
}

bool XTestPointer::holdControl(bool down) {
    return holdKey(XK_Control_L, down);
}

bool XTestPointer::holdKey(unsigned long keysym, bool down) {
    if (!available()) return false;
    ::KeyCode key = XKeysymToKeycode(m_library->display, keysym);
    if (key == 0) return false;
    m_library->fakeKey(m_library->display, key, down ? True : False, 0);
    XSync(m_library->display, False);
    return true;
}

bool XTestPointer::tapKey(unsigned long keysym) {
    return holdKey(keysym, true) && holdKey(keysym, false);
}

} // namespace morvex::test
