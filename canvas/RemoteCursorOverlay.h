#pragma once

#include "canvas/CanvasPresence.h"
#include "canvas/RemoteCursorPlacement.h"

#include <chrono>
#include <glibmm/refptr.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Snapshot;
class Widget;
} // namespace Gtk
namespace Pango {
class Layout;
}

namespace morvex {

// Collaborators' pointer arrows with name tags and their selection outlines,
// drawn by the canvas over every item view. It takes no input: clicks and
// drags reach the canvas and the items beneath. All positions are view
// coordinates (y up from the bottom-left corner). Main thread only.
class RemoteCursorOverlay {
  public:
    // Draws into `host`, which outlives the overlay.
    explicit RemoteCursorOverlay(Gtk::Widget& host);
    ~RemoteCursorOverlay();
    RemoteCursorOverlay(const RemoteCursorOverlay&) = delete;
    RemoteCursorOverlay& operator=(const RemoteCursorOverlay&) = delete;

    // Keeps one pointer per cursor id: new ones appear at their place, gone
    // ones vanish, moved ones glide briefly when asked and otherwise jump.
    void setCursors(const std::vector<RemoteCursor>& cursors, bool animated, bool reduceMotion);
    void setOutlines(const std::vector<RemoteOutline>& outlines);
    const std::vector<RemoteOutline>& outlines() const { return m_outlines; }
    bool isEmpty() const { return m_pointers.empty() && m_outlines.empty(); }

    // Where each shown pointer stands now, by cursor id.
    std::map<std::string, CanvasPoint> pointerPositions() const;
    // The width of a shown pointer's arrow and tag.
    std::optional<double> pointerWidth(const std::string& id) const;

    // Draws onto the host's snapshot; `height` is the host's height.
    void snapshot(const Glib::RefPtr<Gtk::Snapshot>& snapshot, double height);

  private:
    using Clock = std::chrono::steady_clock;
    struct Pointer {
        std::string name;
        CollaboratorColor color = CollaboratorColor::purple;
        Glib::RefPtr<Pango::Layout> label;
        double width = 0;
        CanvasPoint from;
        CanvasPoint to;
        std::optional<Clock::time_point> glideStart;
    };
    CanvasPoint positionOf(const Pointer& pointer, Clock::time_point now) const;
    void configure(Pointer& pointer, const std::string& name, CollaboratorColor color);
    // Redraws every frame while a pointer glides.
    void keepDrawingWhileGliding();
    bool anyGliding(Clock::time_point now) const;

    Gtk::Widget& m_host;
    std::map<std::string, Pointer> m_pointers;
    std::vector<RemoteOutline> m_outlines;
    unsigned m_tick = 0;
};

} // namespace morvex
