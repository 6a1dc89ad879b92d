#pragma once

#include "canvas/CanvasFrameView.h"

#include <gtkmm/widget.h>
#include <pangomm/layout.h>

namespace morvex {

// An item's frame on the canvas: the title strip above the item, the card
// of its content, and the selection ring. The canvas allocates it at the
// item's screen rectangle; its content, when it has one, is laid out once
// at the item's own size and drawn through a scale transform, so zooming
// never lays the content out again.
//
// The canvas's own item view, for a canvas given no other: the card shows
// the item's title and type. Document windows give theirs live views
// (PreviewFrameView, through CanvasView::setFrameViewFactory), which bring
// the page, its editor, notices, gestures and comment pins.
class FrameCardView : public Gtk::Widget, public CanvasFrameView {
  public:
    explicit FrameCardView(const FrameViewSetup& setup);
    ~FrameCardView() override;

    // Content laid out at `logicalSize`, drawn at `zoomScale` below the title strip.
    void setContent(Gtk::Widget* content);
    const CanvasNode& item() const { return m_item; }

    // CanvasFrameView
    bool isMovingOrResizing() const override { return false; }
    bool ownsInteraction() const override { return false; }
    DesignEditorBridge* designEditorBridge() override { return nullptr; }
    void update(const FrameViewUpdate& update) override;
    std::shared_ptr<PooledWebView> releaseWebViewForReuse() override { return nullptr; }
    void setPreviewSuspended(bool, std::shared_ptr<const StillImage>) override {}
    void showLoadingPreview(std::shared_ptr<const StillImage>) override {}
    void configureSnapshotCache(const Uuid&) override {}
    void updateComments(const std::vector<CanvasComment>&) override {}
    void layoutCommentOverlays() override {}
    void raiseCommentOverlays() override {}
    void applyWebViewZoom() override { queue_allocate(); }
    void layoutCommentPeek() override {}
    void setNeedsLayout() override { queue_allocate(); }

  protected:
    void flagDidChange(FrameViewFlag flag) override;
    void frameDidChange() override;
    void framePlacedByCanvas() override {}
    void hiddenDidChange() override;

    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    void rebuildText();

    CanvasNode m_item;
    Gtk::Widget* m_content = nullptr;
    Glib::RefPtr<Pango::Layout> m_titleLayout;
    Glib::RefPtr<Pango::Layout> m_typeLayout;
};

} // namespace morvex
