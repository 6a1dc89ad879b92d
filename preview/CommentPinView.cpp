/*
 * Shows a numbered pin and reports hovering, clicking and dragging through callbacks. One drag
 * gesture serves both click and drag: a press released before passing the threshold activates the
 * pin, otherwise it is a drag. The pin never moves itself; it passes the wanted centre, in the
 * parent's coordinates, and the owner places it. A set m_dragStart marks a press in progress, and
 * m_didDrag records that the threshold was passed.
 */
#include "preview/CommentPinView.h"

#include "preview/GtkSupport.h"

#include <cmath>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gesturedrag.h>

namespace morvex {
namespace {

constexpr std::string_view kCommentPinStyles = R"css(
.morvex-comment-pin {
  background: #0D99FF;
  border-radius: 14px;
  border: 2px solid rgba(255, 255, 255, 0.9);
  box-shadow: 0 1px 3px rgba(0, 0, 0, 0.4);
}
.morvex-comment-pin.expanded { border-color: white; box-shadow: 0 1px 5px rgba(0, 0, 0, 0.55); }
.morvex-comment-pin label { color: white; font-size: 11px; font-weight: bold; }
)css";

} // namespace

CommentPinView::CommentPinView(const Uuid& commentID)
    : Glib::ObjectBase("MorvexCommentPin"), m_commentID(commentID) {
    installStylesOnce(*this, kCommentPinStyles);
    add_css_class("morvex-comment-pin");
    set_overflow(Gtk::Overflow::VISIBLE);
    // Keeps the label from being picked, so the pointer meets the pin itself.
    m_numberLabel.set_can_target(false);
    m_numberLabel.set_parent(*this);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) {
        setExpanded(true);
        if (onHoverChange) onHoverChange(*this, true);
    });
    motion->signal_leave().connect([this] {
        setExpanded(false);
        if (onHoverChange) onHoverChange(*this, false);
    });
    add_controller(motion);

    auto drag = Gtk::GestureDrag::create();
    drag->set_button(GDK_BUTTON_PRIMARY);
    // Captured as a raw pointer, since a counted reference held by the gesture's own handler would
    // keep the gesture alive forever.
    drag->signal_drag_begin().connect([this, drag = drag.get()](double x, double y) {
        if (!get_parent()) return;
        // Claiming the press cancels it for other gestures in the widget's ancestors.
        drag->set_state(Gtk::EventSequenceState::CLAIMED);
        Gtk::Allocation allocation = get_allocation();
        // Both the press point and the frame are kept in the parent's coordinates, which stay put
        // while the pin moves.
        m_dragStart = DragStart{
            inParent(x, y),
            {static_cast<double>(allocation.get_x()), static_cast<double>(allocation.get_y()),
             static_cast<double>(allocation.get_width()), static_cast<double>(allocation.get_height())}};
        m_didDrag = false;
    });
    drag->signal_drag_update().connect([this, drag = drag.get()](double, double) {
        if (!m_dragStart || !get_parent()) return;
        double x = 0, y = 0;
        // The signal's offsets are relative to the pin, which shifts during the drag, so the
        // current point is read and converted instead.
        if (!drag->get_point(drag->get_current_sequence(), x, y)) return;
        CanvasPoint now = inParent(x, y);
        double dx = now.x - m_dragStart->parentPoint.x, dy = now.y - m_dragStart->parentPoint.y;
        // Distance is measured diagonally, 3 across and 4 down counting as 5. Once passed, the
        // threshold is not tested again, so returning to the start remains a drag.
        if (!m_didDrag && std::hypot(dx, dy) < kDragThreshold) return;
        if (!m_didDrag) set_cursor("grabbing");
        m_didDrag = true;
        if (onHoverChange) onHoverChange(*this, false);
        const CanvasRect& start = m_dragStart->frame;
        // The centre moves by the pointer's offset: a 28 × 28 frame at (100, 50) dragged by (10,
        // 5) gives (124, 69).
        if (onDrag) onDrag(*this, {start.x + start.width / 2 + dx, start.y + start.height / 2 + dy});
    });
    drag->signal_drag_end().connect([this](double, double) {
        if (!m_dragStart) return;
        // Copied because the state is cleared before the callbacks run, so they find no drag in
        // progress.
        bool dragged = m_didDrag;
        m_dragStart.reset();
        m_didDrag = false;
        set_cursor("default");
        if (dragged) {
            // Reports where the owner last placed the pin, which may differ from where the pointer
            // is.
            Gtk::Allocation allocation = get_allocation();
            if (onDragEnd)
                onDragEnd(*this, {allocation.get_x() + allocation.get_width() / 2.0,
                                  allocation.get_y() + allocation.get_height() / 2.0});
        } else if (onActivate) {
            onActivate(*this);
        }
    });
    add_controller(drag);
}

CommentPinView::~CommentPinView() {
    // The label was attached by hand and has to be detached before it is destroyed.
    m_numberLabel.unparent();
}

void CommentPinView::setNumber(int number) {
    m_numberLabel.set_text(std::to_string(number));
}

void CommentPinView::setExpanded(bool expanded) {
    m_expanded = expanded;
    if (expanded)
        add_css_class("expanded");
    else
        remove_css_class("expanded");
}

// A point (5, 6) in a pin placed at (100, 50) becomes (105, 56).
CanvasPoint CommentPinView::inParent(double x, double y) const {
    Gtk::Allocation allocation = get_allocation();
    return {x + allocation.get_x(), y + allocation.get_y()};
}

void CommentPinView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                   int& naturalBaseline) const {
    // No size of its own; the owner's allocation decides.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void CommentPinView::size_allocate_vfunc(int width, int height, int) {
    int labelHeight = 15;
    // Centres the label vertically in whole pixels: a height of 28 puts it at 6.
    m_numberLabel.size_allocate(Gtk::Allocation(0, (height - labelHeight) / 2, width, labelHeight), -1);
}

} // namespace morvex
