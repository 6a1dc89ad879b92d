#pragma once

// The small widgets a PreviewFrameView is made of; private to its sources.

#include "preview/PreviewFrameView.h"

namespace morvex {

// The content area: clips the page to the item's bounds, paints behind it
// and draws the selection ring over it.
class PreviewFrameView::ContentClip : public Gtk::Widget {
  public:
    explicit ContentClip(PreviewFrameView& frame);

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    PreviewFrameView& m_frame;
};

// Lies over the whole frame, below its buttons, and is what the pointer
// finds wherever the frame itself takes presses; elsewhere the pointer
// reaches the page beneath.
class PreviewFrameView::HitLayer : public Gtk::Widget {
  public:
    explicit HitLayer(PreviewFrameView& frame);

  protected:
    bool contains_vfunc(double x, double y) const override;

  private:
    PreviewFrameView& m_frame;
};

// A corner handle of a selected frame.
class PreviewFrameView::Handle : public Gtk::Widget {
  public:
    Handle();

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
};

} // namespace morvex
