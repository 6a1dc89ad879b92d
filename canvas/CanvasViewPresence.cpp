// What the canvas widget does for collaborators: reading the pointer between
// events, the person's motion preference and drawing others' pointers and
// outlines.
#include "canvas/CanvasView.h"
#include "canvas/RemoteCursorOverlay.h"

#include <gdkmm/display.h>
#include <gdkmm/seat.h>
#include <gdkmm/surface.h>
#include <gtkmm/native.h>
#include <gtkmm/settings.h>

namespace morvex {

// Asks the seat's pointer device for its position now, rather than using the last motion event,
// and converts it from surface to widget to view coordinates. Nothing is returned if a step fails.
// Unlike windowEventPoint, it does not check bounds, so the point may lie outside the canvas.
std::optional<CanvasPoint> CanvasView::currentPointerLocation() const {
    auto* native = gtk_widget_get_native(const_cast<GtkWidget*>(gobj()));
    if (!native) return std::nullopt;
    GdkSurface* surface = gtk_native_get_surface(native);
    GdkSeat* seat = surface ? gdk_display_get_default_seat(gdk_surface_get_display(surface)) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    double x = 0, y = 0, surfaceX = 0, surfaceY = 0;
    if (!pointer || !gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr)) return std::nullopt;
    // The native widget can start inside its surface, for instance past a shadow: surface x 30
    // with an offset of 12 is widget x 18.
    gtk_native_get_surface_transform(native, &surfaceX, &surfaceY);
    graphene_point_t inNative =
        GRAPHENE_POINT_INIT(static_cast<float>(x - surfaceX), static_cast<float>(y - surfaceY));
    graphene_point_t inView;
    if (!gtk_widget_compute_point(GTK_WIDGET(native), const_cast<GtkWidget*>(gobj()), &inNative, &inView))
        return std::nullopt;
    // Flips to y up: in a view 600 high, y 100 becomes 500.
    return viewPoint(inView.x, inView.y);
}

bool CanvasView::reducesMotion() const {
    // The desktop's "animations off" switch is how a person asks for less motion.
    auto settings = const_cast<CanvasView*>(this)->get_settings();
    return settings && !settings->property_gtk_enable_animations().get_value();
}

void CanvasView::showRemotePresence(const std::vector<RemoteCursor>& cursors,
                                    const std::vector<RemoteOutline>& outlines, bool animated) {
    // Outlines alone keep the overlay alive. The redraw queued here runs after the reset, so it
    // paints without the old marks.
    if (cursors.empty() && outlines.empty()) {
        if (m_remotePresence) queue_draw();
        m_remotePresence.reset();
        return;
    }
    if (!m_remotePresence) m_remotePresence = std::make_unique<RemoteCursorOverlay>(*this);
    // The motion setting is read on each call, so a change applies from the next update.
    m_remotePresence->setCursors(cursors, animated, reducesMotion());
    m_remotePresence->setOutlines(outlines);
}

} // namespace morvex
