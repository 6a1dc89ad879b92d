#pragma once

#include "canvas/DisplayLink.h"

#include <glib.h>
#include <memory>

namespace Gtk {
class Widget;
}

namespace morvex {

// A display link over a widget's GdkFrameClock: a tick callback that reports
// each frame's time and the display's refresh interval. The widget must
// outlive the link; dropping the link removes the callback.
class FrameClockDisplayLink final : public DisplayLink {
  public:
    // A display runs at 60 frames a second when its clock does not say.
    static constexpr double kAssumedRefreshInterval = 1.0 / 60;

    static std::unique_ptr<DisplayLink> attach(Gtk::Widget& widget, DisplayTickHandler tick);
    FrameClockDisplayLink(Gtk::Widget& widget, DisplayTickHandler tick);
    ~FrameClockDisplayLink() override;
    FrameClockDisplayLink(const FrameClockDisplayLink&) = delete;
    FrameClockDisplayLink& operator=(const FrameClockDisplayLink&) = delete;

  private:
    Gtk::Widget& m_widget;
    DisplayTickHandler m_tick;
    guint m_callbackID = 0;
};

} // namespace morvex
