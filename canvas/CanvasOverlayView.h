#pragma once

#include "canvas/CanvasSubview.h"
#include "canvas/FloatingCommentsView.h"

#include <gtkmm/widget.h>

namespace morvex {

// The floating comments column of the canvas, above every item view: the
// agent hint card while the page shown holds open comments. Only the card's
// and the reopen button's own area take clicks; the rest of the column lets
// them through to the canvas and the item views below.
class CanvasOverlayView : public Gtk::Widget, public CanvasSubview {
  public:
    CanvasOverlayView();
    ~CanvasOverlayView() override;

    FloatingCommentsView& floatingComments() { return m_floatingComments; }
    // Whether a point of the canvas view (widget coordinates, y down) is on
    // a control of the column, so the canvas shows the plain pointer there.
    bool isOverControl(double x, double y) const;

  protected:
    void frameDidChange() override;
    void hiddenDidChange() override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    bool contains_vfunc(double x, double y) const override;

  private:
    // The canvas gives the whole column; the view keeps only its top part
    // that the card or the reopen button fills, so the canvas sees the rest
    // of the column as its own, stills included.
    void occupyShownPart();
    // What the card's actions do, asked of the canvas view it lies on.
    bool copyResolvePrompt();
    bool draftCommentResolution();

    FloatingCommentsView m_floatingComments;
    // The column as the canvas last gave it, in its coordinates (y up).
    CanvasRect m_column;
    // The part kept, as the canvas last allocated it.
    CanvasRect m_shown;
    bool m_occupying = false;
};

} // namespace morvex
