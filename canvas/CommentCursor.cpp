/*
 * Draws the canvas's two comment bubbles with Cairo and picks a widget's cursor by name. A bubble
 * is painted into an image surface, copied into a texture and wrapped in a cursor, which is then
 * kept for later calls. Names other than the two comment ones go to GTK as they are.
 */
#include "canvas/CommentCursor.h"

#include "canvas/CanvasPointerInput.h"
#include "canvas/CommentPlacement.h"
#include "canvas/CommentStyle.h"

#include <cairo.h>
#include <cmath>
#include <gdkmm/cursor.h>
#include <gdkmm/memorytexture.h>
#include <gdkmm/texture.h>
#include <glibmm/bytes.h>
#include <vector>

namespace morvex {
namespace {

// Cursor images are in device pixels; the bubble is drawn at its size in points.
constexpr int kCommentCursorScale = 1;

// The desktop's red for a running recording.
constexpr double kRecordingRed[3] = {0.88, 0.11, 0.14};

Glib::RefPtr<Gdk::Texture> commentBubbleTexture(const double (&fill)[3], bool microphone) {
    int side = static_cast<int>(CommentPlacement::kCursorSize) * kCommentCursorScale;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, kCommentCursorScale, kCommentCursorScale);
    // A speech bubble whose pointed corner is the hot spot.
    double hot = CommentPlacement::kCursorHotSpot;
    double size = CommentPlacement::kCursorSize - 2;
    // With a cursor size of 28 and the hot spot at 4, the bubble spans 4 to 26: radius 11, centre
    // (15, 15). The 2 points beyond it leave room for the outline.
    double radius = (size - hot) / 2;
    double cx = hot + radius, cy = hot + radius;
    cairo_new_path(cr);
    cairo_move_to(cr, hot, hot);
    cairo_line_to(cr, cx, hot);
    // Angles grow clockwise on screen, so this runs from the circle's top over its right and
    // bottom to its left. Closing the path then returns to the hot spot, which makes the pointed
    // corner.
    cairo_arc(cr, cx, cy, radius, -M_PI / 2, M_PI);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    // The widest stroke goes first: white covers its middle and the fill covers the inner half of
    // both, leaving 1 point of white and 0.75 of dark outside the shape.
    cairo_set_line_width(cr, 3.5);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, fill[0], fill[1], fill[2]);
    cairo_fill(cr);
    if (microphone) {
        // A microphone in white: a rounded capsule on a short stand.
        double width = radius * 0.55, height = radius * 0.95;
        double top = cy - height * 0.65;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_new_sub_path(cr);
        // The end angle is below the start, so Cairo adds a full turn and draws the upper half.
        cairo_arc(cr, cx, top + width / 2, width / 2, M_PI, 0);
        cairo_arc(cr, cx, top + height - width / 2, width / 2, 0, M_PI);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_set_line_width(cr, 1.2);
        cairo_arc(cr, cx, top + height - width / 2, width * 0.9, 0.15 * M_PI, 0.85 * M_PI);
        cairo_stroke(cr);
        // The stand starts at the lowest point of the arc above: 0.9 - 0.5 = 0.4 widths below the
        // capsule.
        cairo_move_to(cr, cx, top + height + width * 0.4);
        cairo_line_to(cr, cx, top + height + width * 0.8);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    // Pending drawing has to reach the pixel memory before it is read below.
    cairo_surface_flush(surface);

    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Copies the pixels, so the surface can be destroyed while the texture lives on.
    auto bytes = Glib::Bytes::create(data, static_cast<gsize>(stride) * static_cast<gsize>(side));
    // Cairo's ARGB32 is premultiplied B, G, R, A in memory on little-endian machines.
    auto texture = Gdk::MemoryTexture::create(side, side, Gdk::MemoryTexture::Format::B8G8R8A8_PREMULTIPLIED,
                                              bytes, static_cast<gsize>(stride));
    cairo_surface_destroy(surface);
    return texture;
}

Glib::RefPtr<Gdk::Cursor> bubbleCursor(const double (&fill)[3], bool microphone) {
    int hot = static_cast<int>(CommentPlacement::kCursorHotSpot);
    auto fallback = Gdk::Cursor::create("crosshair");
    return Gdk::Cursor::create(commentBubbleTexture(fill, microphone), hot * kCommentCursorScale,
                               hot * kCommentCursorScale, fallback);
}

Glib::RefPtr<Gdk::Cursor> commentCursor() {
    // Built on the first call and shared by later ones.
    static Glib::RefPtr<Gdk::Cursor> cursor = bubbleCursor(CommentStyle::kAccent, false);
    return cursor;
}

Glib::RefPtr<Gdk::Cursor> recordingCommentCursor() {
    static Glib::RefPtr<Gdk::Cursor> cursor = bubbleCursor(kRecordingRed, true);
    return cursor;
}

} // namespace

void showCanvasCursor(Gtk::Widget& widget, std::string_view name) {
    if (name == CanvasCursor::comment)
        widget.set_cursor(commentCursor());
    else if (name == CanvasCursor::recordingComment)
        widget.set_cursor(recordingCommentCursor());
    else
        widget.set_cursor(std::string(name));
}

} // namespace morvex
