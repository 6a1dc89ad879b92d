#pragma once

#include "document/CanvasGeometry.h"

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace Gtk {
class Widget;
}

namespace morvex {

class CanvasThumbnailView;

// What assistive technologies see of the stills on screen. A still is drawn
// by the canvas widget, not a widget of its own, and GTK offers accessible
// objects only as widgets: each still on screen gets a small stand-in child
// of the canvas, placed over it, that draws nothing and takes no pointer
// input. A stand-in is a button labelled with the item's title whose press
// calls the still's `onActivate`.
//
// Stand-ins follow what the viewport shows, never the document: at most
// `kMaximumCount`, so a zoomed-out canvas of thousands of items keeps a few
// dozen widgets. They take no keyboard focus: Tab and the arrow keys belong
// to the canvas itself, and a screen reader reaches the stand-ins through
// its own object navigation. Main thread only.
//
// A still keeps its stand-in while it stays on screen. One that leaves gives
// its stand-in up as a spare, hidden from screen readers and reaching no
// still, which the next still to come on screen takes over: adding or
// removing a child lays the whole window out again, which a pan would
// otherwise pay for at every frame that brings a still in or takes one out.
class StillAccessibility {
  public:
    static constexpr std::size_t kMaximumCount = 64;
    static constexpr const char* kHelpText = "Select frame to edit its contents";
    // The action a screen reader's press runs.
    static constexpr const char* kPressAction = "still.press";

    // One still on screen and where it lies, in the canvas widget's own
    // coordinates (y down).
    struct OnScreen {
        CanvasThumbnailView* still = nullptr;
        CanvasRect placement;
    };

    explicit StillAccessibility(Gtk::Widget& canvas);
    ~StillAccessibility();
    StillAccessibility(const StillAccessibility&) = delete;
    StillAccessibility& operator=(const StillAccessibility&) = delete;

    // Makes the stand-ins match `stills` (back to front): spare or new ones
    // for stills that came on screen, moved and relabelled ones for those that
    // stay, none for the rest. When more than `kMaximumCount` are on screen,
    // the largest on screen keep theirs. `place` allocates a stand-in over its still.
    void update(std::vector<OnScreen> stills,
                const std::function<void(GtkWidget*, const CanvasRect&)>& place);
    // Relabels the still's stand-in after its title changed; no cost for a
    // still without one.
    void stillChanged(const CanvasThumbnailView& still);
    // The still leaves the canvas: its stand-in no longer reaches it.
    void forget(const CanvasThumbnailView& still);
    // Removes every stand-in, spares included.
    void clear();

    // Stand-ins a screen reader is shown.
    std::size_t count() const { return m_standIns.size(); }
    static bool isStandIn(const Gtk::Widget& widget);

  private:
    struct StandIn {
        GtkWidget* widget = nullptr;
        std::string label;
    };

    using StandIns = std::unordered_map<const CanvasThumbnailView*, StandIn>;

    // A spare, or else a new child of the canvas, shown for `still`.
    StandIn takeStandIn(CanvasThumbnailView& still);
    void relabel(StandIn& standIn, const CanvasThumbnailView& still);
    // The stand-in becomes a spare.
    void retire(StandIns::iterator entry);

    Gtk::Widget& m_canvas;
    StandIns m_standIns;
    // Children of the canvas reaching no still, hidden from screen readers.
    std::vector<GtkWidget*> m_spares;
    // Reused by every update.
    std::vector<const CanvasThumbnailView*> m_gone;
};

} // namespace morvex
