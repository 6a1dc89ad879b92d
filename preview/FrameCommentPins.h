#pragma once

#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"
#include "platform/Uuid.h"

#include <functional>
#include <gtkmm/eventcontroller.h>
#include <gtkmm/widget.h>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace morvex {

class CanvasFrameView;
class CommentComposerView;
class CommentPeekView;
class CommentPinView;
class PreviewFrameViewCore;

// The comment chrome of one live frame: a numbered pin per open comment at
// its point in the content, the peek card of the hovered pin, the composer
// of a new or edited comment, and the outline of the page element a
// comment would be about. All are children of the frame widget, so they move
// and scale with their item; the peek and composer may reach past the
// frame's edges and are kept inside the canvas view. The frame reports
// posts and moves through its callbacks; it never edits the document.
class FrameCommentPins {
  public:
    // `frame` is the widget the chrome lives in and `view` the same frame as
    // the canvas drives it; both outlive this object.
    // Pins lie directly above `pinsAbove`, a child of `frame`.
    FrameCommentPins(Gtk::Widget& frame, CanvasFrameView& view, Gtk::Widget& pinsAbove);
    ~FrameCommentPins();
    FrameCommentPins(const FrameCommentPins&) = delete;
    FrameCommentPins& operator=(const FrameCommentPins&) = delete;

    // The frame's page core, once it exists; element lookups need it.
    void setCore(PreviewFrameViewCore* core) { m_core = core; }

    // The item's comments; only open ones get pins, numbered in this order.
    void updateComments(const std::vector<CanvasComment>& comments);
    // Places everything for the frame's current size and zoom; called from
    // the frame's own allocation.
    void allocate(double titleBand);
    // Puts the peek and composer above the frame's other children.
    void raise();
    void commentModeChanged(bool on);

    // A primary press in comment mode at a frame point in the content:
    // starts a comment there about the element the page names.
    void placeComment(CanvasPoint framePoint);
    // Where a comment pinned at a frame point would sit in the content, if
    // the frame takes comments there.
    std::optional<CanvasPoint> commentPointAt(CanvasPoint framePoint) const;
    // The page element at a content point; `done` runs once, on the main loop.
    void commentElementAt(CanvasPoint contentPoint,
                          std::function<void(std::optional<CanvasComment::Element>)> done);
    // The pointer moved over the frame (none: it left) in comment mode.
    void pointerMoved(std::optional<CanvasPoint> framePoint);
    void beginComposing(CanvasPoint contentPoint, std::optional<CanvasComment::Element> element);
    void beginEditing(const Uuid& commentID);
    void cancelComposer();

    bool isComposing() const { return m_composingPoint.has_value() || m_editingCommentID.has_value(); }
    // The composer is open over this frame point: its clicks are its own.
    bool composerContains(CanvasPoint framePoint) const;
    std::vector<CanvasRect> pinFrames() const;
    // For tests and the inspector: what is shown.
    const std::map<Uuid, std::unique_ptr<CommentPinView>>& pins() const { return m_pins; }
    CommentComposerView* composer() const { return m_composer.get(); }
    CommentPeekView* peek() const { return m_peek.get(); }
    // A shown peek or composer is placed to stay inside the canvas view, so
    // it moves whenever the frame does.
    bool placesAgainstCanvas() const;
    const std::optional<Uuid>& hoveredPinID() const { return m_hoveredPinID; }
    const std::optional<CanvasComment::Element>& highlightedElement() const { return m_highlightedElement; }
    // The frame's title band as last laid out.
    double titleBand() const { return m_titleBand; }

  private:
    CommentComposerView& composerView();
    void handlePinHover(CommentPinView& pin, bool hovering);
    void dragPin(CommentPinView& pin, CanvasPoint centre);
    void finishDraggingPin(CommentPinView& pin, CanvasPoint centre);
    void commitComposer(const std::string& text);
    void hidePeek();
    // The frame's origin in the canvas view and the canvas view's size; none without a parent.
    struct ViewGeometry {
        CanvasPoint frameOrigin;
        CanvasSize viewSize;
        // The part of the view the side panels leave uncovered.
        CanvasRect visibleArea;
    };
    std::optional<ViewGeometry> viewGeometry() const;
    void placePeek();
    void placeComposer();
    // Tells the canvas once that the composer opened.
    void composerOpened();
    bool acceptsComments() const;
    CanvasPoint contentPoint(CanvasPoint framePoint) const;

    Gtk::Widget& m_frame;
    CanvasFrameView& m_view;
    Gtk::Widget& m_pinsAbove;
    PreviewFrameViewCore* m_core = nullptr;
    std::vector<CanvasComment> m_openComments;
    std::map<Uuid, std::unique_ptr<CommentPinView>> m_pins;
    // A pin being dragged sits here (frame coordinates) until its comment moves.
    std::map<Uuid, CanvasPoint> m_draggedCentres;
    std::optional<Uuid> m_hoveredPinID;
    std::unique_ptr<CommentPeekView> m_peek;
    std::unique_ptr<CommentComposerView> m_composer;
    std::unique_ptr<Gtk::Widget> m_elementHighlight;
    Glib::RefPtr<Gtk::EventController> m_leaveController;
    std::optional<CanvasRect> m_composerFrame;
    double m_composerHeight = 0;
    // Whether the canvas heard that the composer is open.
    bool m_composerOpen = false;
    std::optional<CanvasPoint> m_composingPoint;
    std::optional<CanvasComment::Element> m_composingElement;
    std::optional<Uuid> m_editingCommentID;
    std::optional<CanvasComment::Element> m_highlightedElement;
    int m_hoverGeneration = 0;
    double m_titleBand = 0;
    // Element lookups finish after the pins may be gone.
    std::shared_ptr<FrameCommentPins*> m_alive;
};

} // namespace morvex
