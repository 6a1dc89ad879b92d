#pragma once

#include "canvas/CanvasFrameView.h"
#include "canvas/PlayWindowLayout.h"

#include <functional>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/widget.h>
#include <memory>

namespace morvex {

// The dimmed layer a played item is shown on: the item's page at its own
// size (narrowed to the overlay's width), centred, scrolling vertically when
// taller than the overlay. The page takes the pointer and the keyboard; a
// press on the backdrop around it calls `onDismiss`.
class CanvasPlayOverlay : public Gtk::Widget {
  public:
    static constexpr const char* kName = "morvex-play-overlay";
    static constexpr double kBackdropAlpha = 0.65;

    // `view` must also be a Gtk::Widget; the overlay shows it while it lives.
    CanvasPlayOverlay(std::shared_ptr<CanvasFrameView> view, CanvasSize pageSize);
    ~CanvasPlayOverlay() override;
    CanvasPlayOverlay(const CanvasPlayOverlay&) = delete;
    CanvasPlayOverlay& operator=(const CanvasPlayOverlay&) = delete;

    std::function<void()> onDismiss;

    CanvasFrameView& view() { return *m_view; }
    Gtk::Widget& viewWidget() { return m_viewWidget; }
    // Scrolls the page by `delta` points (positive: further down) within the stage.
    void scrollVertically(double delta);
    double scrollTop() const { return m_top; }
    const PlayWindowLayout& layout() const { return m_layout; }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    void placeView();
    bool onBackdrop(double x, double y);

    std::shared_ptr<CanvasFrameView> m_view;
    Gtk::Widget& m_viewWidget;
    CanvasSize m_pageSize;
    PlayWindowLayout m_layout;
    double m_top = 0;
    Glib::RefPtr<Gtk::Adjustment> m_adjustment;
    Gtk::Scrollbar m_scrollbar;
    bool m_syncingScrollbar = false;
};

} // namespace morvex
