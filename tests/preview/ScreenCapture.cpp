/*
 * Takes PNG pictures of what an X11 server shows, of one GTK widget or of a whole screen, and can
 * give the largest window the input focus. Both captures read pixels with XGetImage and pass them
 * to pngOf, which also frees the image. The widget is read through GTK's own connection, while the
 * functions that take a display name open one and close it again. Failures they detect come back
 * as empty bytes or false.
 */
#include "tests/preview/ScreenCapture.h"

#include <cairo.h>
#include <gdkmm/surface.h>
#include <gtkmm/native.h>
#include <gtkmm/widget.h>
#include <string>

// After gtkmm: Xlib's macros break glibmm's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

namespace morvex::test {

namespace {

// Takes and frees `image`.
std::vector<std::uint8_t> pngOf(XImage* image, int width, int height) {
    // RGB24 uses 32 bits a pixel with the top byte unused, hence the mask of 0xFFFFFF below.
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(picture);
    // Rows are reached through the stride, in bytes, since cairo may make them longer than width *
    // 4.
    int stride = cairo_image_surface_get_stride(picture);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            reinterpret_cast<std::uint32_t*>(data + row * stride)[column] =
                static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF;
    // Cairo has to be told that the pixels were changed behind its back before it reads them
    // again.
    cairo_surface_mark_dirty(picture);
    XDestroyImage(image);
    std::string png;
    // Cairo takes a plain function pointer, so the lambda captures nothing and gets the string
    // through the closure argument.
    cairo_surface_write_to_png_stream(
        picture,
        [](void* closure, const unsigned char* bytes, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(picture);
    return {png.begin(), png.end()};
}

} // namespace

std::vector<std::uint8_t> captureOnScreen(Gtk::Widget& widget) {
    Gtk::Native* native = widget.get_native();
    if (!native) return {};
    GdkSurface* surface = native->get_surface()->gobj();
    GdkDisplay* display = gdk_surface_get_display(surface);
    if (!GDK_IS_X11_DISPLAY(display)) return {};
    double offsetX = 0, offsetY = 0;
    // The window's content may start inside its surface, for instance after a shadow. Adding this
    // offset to the widget's position gives the coordinates within the X window that XGetImage
    // needs.
    native->get_surface_transform(offsetX, offsetY);
    graphene_point_t origin = GRAPHENE_POINT_INIT(0.f, 0.f), inNative;
    if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native->gobj()), &origin, &inNative)) return {};
    int x = static_cast<int>(inNative.x + offsetX), y = static_cast<int>(inNative.y + offsetY);
    int width = widget.get_width(), height = widget.get_height();

    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    // Lets the server finish the requests already sent on this connection before the pixels are
    // read.
    XSync(xdisplay, False);
    XImage* image = XGetImage(xdisplay, gdk_x11_surface_get_xid(surface), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return {};
    return pngOf(image, width, height);
}

std::vector<std::uint8_t> captureXScreen(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (!display) return {};
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    int width = attributes.width, height = attributes.height;
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    // A failed read gives empty bytes but still goes on to close the display.
    auto png = image ? pngOf(image, width, height) : std::vector<std::uint8_t>{};
    XCloseDisplay(display);
    return png;
}

bool focusLargestWindow(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (!display) return false;
    Window root = DefaultRootWindow(display), parent = 0, largest = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    long largestArea = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        // Children come from the bottom of the stack to the top, and only a larger area replaces
        // the choice, so of equal windows the lowest wins. A window whose attributes cannot be
        // read is passed over.
        for (unsigned int index = 0; index < count; ++index) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display, children[index], &attributes)) continue;
            long area = static_cast<long>(attributes.width) * attributes.height;
            // The X server refuses the focus to a window that is not viewable, and an InputOnly
            // window shows nothing.
            if (attributes.map_state == IsViewable && attributes.c_class == InputOutput &&
                area > largestArea) {
                largest = children[index];
                largestArea = area;
            }
        }
        if (children) XFree(children);
    }
    if (largest) {
        XRaiseWindow(display, largest);
        XSetInputFocus(display, largest, RevertToParent, CurrentTime);
        // Waits until the server has handled both requests, so the caller finds them done.
        XSync(display, False);
    }
    XCloseDisplay(display);
    return largest != 0;
}

} // namespace morvex::test
