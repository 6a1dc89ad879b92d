#pragma once

#include "document/CanvasGeometry.h"
#include "platform/Uuid.h"

#include <functional>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>
#include <optional>

namespace morvex {

// The numbered pin of one open comment thread on a live frame. It never
// moves itself: a drag reports where its centre should go, in its parent's
// coordinates, and the owner places it.
class CommentPinView : public Gtk::Widget {
  public:
    explicit CommentPinView(const Uuid& commentID);
    ~CommentPinView() override;

    const Uuid& commentID() const { return m_commentID; }
    void setNumber(int number);
    // Hover emphasis: a slightly larger pin.
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }

    std::function<void(CommentPinView&, bool hovering)> onHoverChange;
    // Released without a drag.
    std::function<void(CommentPinView&)> onActivate;
    std::function<void(CommentPinView&, CanvasPoint centre)> onDrag;
    std::function<void(CommentPinView&, CanvasPoint centre)> onDragEnd;

    // A press moves this far before it counts as a drag.
    static constexpr double kDragThreshold = 3;

  protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;

  private:
    // A point of the pin in its parent's coordinates.
    CanvasPoint inParent(double x, double y) const;

    Uuid m_commentID;
    Gtk::Label m_numberLabel;
    struct DragStart {
        CanvasPoint parentPoint;
        CanvasRect frame;
    };
    std::optional<DragStart> m_dragStart;
    bool m_didDrag = false;
    bool m_expanded = false;
};

} // namespace morvex
