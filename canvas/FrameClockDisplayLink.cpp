/*
 * Turns a widget's frame-clock callbacks into display ticks for as long as the link lives. The
 * callback captures the link itself, so the destructor must remove it before the stored handler
 * goes away.
 */
#include "canvas/FrameClockDisplayLink.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/widget.h>

namespace morvex {

std::unique_ptr<DisplayLink> FrameClockDisplayLink::attach(Gtk::Widget& widget, DisplayTickHandler tick) {
    return std::make_unique<FrameClockDisplayLink>(widget, std::move(tick));
}

FrameClockDisplayLink::FrameClockDisplayLink(Gtk::Widget& widget, DisplayTickHandler tick)
    : m_widget(widget), m_tick(std::move(tick)) {
    m_callbackID = m_widget.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        gint64 refreshInterval = 0;
        gint64 presentationTime = 0;
        clock->get_refresh_info(clock->get_frame_time(), refreshInterval, presentationTime);
        DisplayTick tick;
        // Frame times are g_get_monotonic_time() microseconds, the clock
        // steady_clock reads on Linux.
        tick.frameTime =
            std::chrono::steady_clock::time_point(std::chrono::microseconds(clock->get_frame_time()));
        // The clock reports microseconds, so 16667 becomes 0.016667 seconds; zero means the
        // interval is unknown.
        tick.targetInterval = refreshInterval > 0
                                  ? std::chrono::duration<double>(double(refreshInterval) / 1e6)
                                  : std::chrono::duration<double>(kAssumedRefreshInterval);
        m_tick(tick);
        // Keeps the callback installed for the next frame; returning false would end the ticks.
        return true;
    });
}

FrameClockDisplayLink::~FrameClockDisplayLink() {
    m_widget.remove_tick_callback(m_callbackID);
}

} // namespace morvex
