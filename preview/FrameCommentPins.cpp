/*
 * Turns a frame's open comments into pins and drives the peek card, composer and element outline
 * around them. Updates, hovering, dragging and composing change state and queue an allocation;
 * allocate() then derives the rectangles from that state, the zoom and the title band. Three
 * coordinate spaces meet here: content points as comments store them, frame points, and canvas
 * view points for keeping the peek and composer in view. Edits and moves leave through the view's
 * callbacks and come back as pins through updateComments().
 */
#include "preview/FrameCommentPins.h"

#include "canvas/CanvasFrameView.h"
#include "canvas/CommentPlacement.h"
#include "preview/CommentComposerView.h"
#include "preview/CommentPeekView.h"
#include "preview/CommentPinView.h"
#include "preview/GtkSupport.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewPageQueries.h"
#include "store/CanvasViewClient.h"

#include <algorithm>
#include <cmath>
#include <gtkmm/box.h>
#include <gtkmm/eventcontrollermotion.h>
#include <utility>

namespace morvex {
namespace {

constexpr std::string_view kElementHighlightStyles = R"css(
.morvex-comment-element {
  border: 2px solid #0D99FF;
  background: rgba(13, 153, 255, 0.08);
}
)css";

// Gives a child its rounded rectangle in frame coordinates, at least 1 by 1 pixel, so an element
// scaled to nothing still gets a valid size. A width of 23.5 becomes 24.
void allocateCommentChrome(Gtk::Widget& child, const CanvasRect& rect) {
    int width = std::max(1, static_cast<int>(std::lround(rect.width)));
    int height = std::max(1, static_cast<int>(std::lround(rect.height)));
    int minimum = 0, natural = 0, baseline = -1;
    // GTK expects a widget to be measured before it is given a size and warns otherwise. The
    // results go unused, because the size comes from the caller.
    child.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    child.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, baseline, baseline);
    child.size_allocate(Gtk::Allocation(static_cast<int>(std::lround(rect.x)),
                                        static_cast<int>(std::lround(rect.y)), width, height),
                        -1);
}

} // namespace

// m_alive points to this object from behind a shared pointer, and callbacks keep only a weak one.
// They find the live object, null once the destructor has begun, or nothing at all.
FrameCommentPins::FrameCommentPins(Gtk::Widget& frame, CanvasFrameView& view, Gtk::Widget& pinsAbove)
    : m_frame(frame), m_view(view), m_pinsAbove(pinsAbove),
      m_alive(std::make_shared<FrameCommentPins*>(this)) {
    auto highlight = std::make_unique<Gtk::Box>();
    installStylesOnce(*highlight, kElementHighlightStyles);
    highlight->add_css_class("morvex-comment-element");
    highlight->set_can_target(false);
    highlight->set_visible(false);
    highlight->insert_after(m_frame, m_pinsAbove);
    m_elementHighlight = std::move(highlight);
    // Leaving the frame leaves its elements: the outline goes with the pointer.
    auto leaving = Gtk::EventControllerMotion::create();
    std::weak_ptr<FrameCommentPins*> alive = m_alive;
    leaving->signal_leave().connect([alive] {
        if (auto owner = alive.lock(); owner && *owner) (*owner)->pointerMoved(std::nullopt);
    });
    m_frame.add_controller(leaving);
    m_leaveController = leaving;
}

// Clears the shared pointer first, so a signal or lookup answer that arrives during the teardown
// no longer calls into this object. The frame outlives the pins, so the controller and children
// have to be taken off it here.
FrameCommentPins::~FrameCommentPins() {
    *m_alive = nullptr;
    m_frame.remove_controller(m_leaveController);
    for (auto& [id, pin] : m_pins)
        pin->unparent();
    if (m_peek) m_peek->unparent();
    if (m_composer) m_composer->unparent();
    m_elementHighlight->unparent();
}

// Rebuilds the open list and matches the pins to it by comment id, keeping the widgets of comments
// that are still open. Numbers count open comments alone: open, resolved, open gives pins 1 and 2.
void FrameCommentPins::updateComments(const std::vector<CanvasComment>& comments) {
    m_openComments.clear();
    for (const auto& comment : comments)
        if (comment.status == CanvasComment::Status::open) m_openComments.push_back(comment);
    // A thread resolved or deleted meanwhile has nothing left to edit.
    bool editedStays =
        std::any_of(m_openComments.begin(), m_openComments.end(),
                    [&](const CanvasComment& comment) { return comment.id == m_editingCommentID; });
    if (m_editingCommentID && !editedStays) cancelComposer();

    for (auto it = m_pins.begin(); it != m_pins.end();) {
        bool known = std::any_of(m_openComments.begin(), m_openComments.end(),
                                 [&](const CanvasComment& comment) { return comment.id == it->first; });
        if (known) {
            ++it;
            continue;
        }
        if (m_hoveredPinID == it->first) hidePeek();
        m_draggedCentres.erase(it->first);
        it->second->unparent();
        it = m_pins.erase(it);
    }
    // Each pin goes right after the one before it in the child order, starting from the outline.
    // GTK draws later siblings on top, so a higher number covers a lower one where pins overlap.
    Gtk::Widget* below = m_elementHighlight.get();
    int number = 1;
    for (const auto& comment : m_openComments) {
        auto& pin = m_pins[comment.id];
        if (!pin) {
            pin = std::make_unique<CommentPinView>(comment.id);
            std::weak_ptr<FrameCommentPins*> alive = m_alive;
            auto self = [alive]() -> FrameCommentPins* {
                auto owner = alive.lock();
                return owner ? *owner : nullptr;
            };
            pin->onHoverChange = [self](CommentPinView& view, bool hovering) {
                if (auto* pins = self()) pins->handlePinHover(view, hovering);
            };
            pin->onActivate = [self](CommentPinView& view) {
                if (auto* pins = self()) pins->beginEditing(view.commentID());
            };
            pin->onDrag = [self](CommentPinView& view, CanvasPoint centre) {
                if (auto* pins = self()) pins->dragPin(view, centre);
            };
            pin->onDragEnd = [self](CommentPinView& view, CanvasPoint centre) {
                if (auto* pins = self()) pins->finishDraggingPin(view, centre);
            };
            pin->insert_after(m_frame, *below);
        } else if (pin->get_prev_sibling() != below) {
            pin->insert_after(m_frame, *below);
        }
        // The comment's stored point wins over where its pin was dropped.
        m_draggedCentres.erase(comment.id);
        pin->setNumber(number++);
        pin->set_tooltip_text(comment.text);
        pin->set_opacity(1);
        below = pin.get();
    }
    m_frame.queue_allocate();
}

// Returns one rectangle per open comment in the order of m_openComments, because allocate() pairs
// the two by index. A dragged pin keeps its size but is centred on the dragged point: a 24 by 24
// pin centred at (100, 60) starts at (88, 48).
std::vector<CanvasRect> FrameCommentPins::pinFrames() const {
    std::vector<CanvasRect> frames;
    for (const auto& comment : m_openComments) {
        CanvasRect frame = CommentPlacement::pinFrame({comment.x, comment.y}, m_view.zoomScale, m_titleBand);
        if (auto dragged = m_draggedCentres.find(comment.id); dragged != m_draggedCentres.end())
            frame = {dragged->second.x - frame.width / 2, dragged->second.y - frame.height / 2, frame.width,
                     frame.height};
        frames.push_back(frame);
    }
    return frames;
}

// Stores the title band first, because pinFrames() and placeComposer() read it from the field. The
// pins are allocated before placePeek() runs, which takes the hovered pin's position from its
// allocation.
void FrameCommentPins::allocate(double titleBand) {
    m_titleBand = titleBand;
    std::vector<CanvasRect> frames = pinFrames();
    for (std::size_t index = 0; index < m_openComments.size(); ++index)
        if (auto pin = m_pins.find(m_openComments[index].id); pin != m_pins.end())
            allocateCommentChrome(*pin->second, frames[index]);
    if (m_elementHighlight->get_visible() && m_highlightedElement) {
        double z = m_view.zoomScale;
        const auto& element = *m_highlightedElement;
        // The element's rectangle is in unscaled content units below the title band. At zoom 0.5
        // with a band of 30, an element at y 200 starts at 130 in the frame.
        allocateCommentChrome(*m_elementHighlight, {element.x * z, element.y * z + titleBand,
                                                    element.width * z, element.height * z});
    }
    placePeek();
    placeComposer();
}

bool FrameCommentPins::placesAgainstCanvas() const {
    return (m_peek && m_peek->get_visible()) || (m_composer && m_composer->get_visible());
}

// GTK puts a child with no next sibling last, which draws it on top. The peek is handled second
// and so ends above the composer if both are shown.
void FrameCommentPins::raise() {
    if (m_composer && m_composer->get_visible())
        gtk_widget_insert_before(GTK_WIDGET(m_composer->gobj()), m_frame.gobj(), nullptr);
    if (m_peek && m_peek->get_visible())
        gtk_widget_insert_before(GTK_WIDGET(m_peek->gobj()), m_frame.gobj(), nullptr);
}

std::optional<FrameCommentPins::ViewGeometry> FrameCommentPins::viewGeometry() const {
    Gtk::Widget* parent = m_frame.get_parent();
    if (!parent) return std::nullopt;
    graphene_point_t origin = GRAPHENE_POINT_INIT(0.f, 0.f), inParent;
    if (!gtk_widget_compute_point(m_frame.gobj(), parent->gobj(), &origin, &inParent)) return std::nullopt;
    CanvasSize size{static_cast<double>(parent->get_width()), static_cast<double>(parent->get_height())};
    // The side panels float over the canvas's edges.
    ViewportInsets insets;
    if (const auto* canvas = dynamic_cast<const CanvasViewClient*>(parent)) insets = canvas->viewportInsets();
    // With a view 1000 wide and insets of 240 and 280, the free area starts at 240 and is 480
    // wide. Insets wider than the view give a width of 0, not a negative one.
    CanvasRect visible{insets.left, 0, std::max(size.width - insets.left - insets.right, 0.0), size.height};
    return ViewGeometry{{inParent.x, inParent.y}, size, visible};
}

void FrameCommentPins::placePeek() {
    if (!m_peek || !m_peek->get_visible() || !m_hoveredPinID) return;
    auto geometry = viewGeometry();
    auto pin = m_pins.find(*m_hoveredPinID);
    if (!geometry || pin == m_pins.end()) return;
    Gtk::Allocation allocation = pin->second->get_allocation();
    // The pin's allocation is relative to the frame, while peekOrigin works in the view. With the
    // frame at (300, 200), a pin at (50, 40) lies at (350, 240). The frame origin is subtracted
    // again below, since the card is a child of the frame.
    CanvasRect pinInView{
        allocation.get_x() + geometry->frameOrigin.x, allocation.get_y() + geometry->frameOrigin.y,
        static_cast<double>(allocation.get_width()), static_cast<double>(allocation.get_height())};
    CanvasSize size = m_peek->fittedSize();
    CanvasPoint origin = CommentPlacement::peekOrigin(pinInView, size, geometry->viewSize);
    allocateCommentChrome(*m_peek, {origin.x - geometry->frameOrigin.x, origin.y - geometry->frameOrigin.y,
                                    size.width, size.height});
}

// The anchor is the edited comment's stored point or the new comment's content point, so the
// composer follows zooming at the next allocation. Without either point it keeps its last place.
void FrameCommentPins::placeComposer() {
    if (!m_composer || !m_composer->get_visible()) return;
    std::optional<CanvasPoint> point;
    if (m_editingCommentID) {
        for (const auto& comment : m_openComments)
            if (comment.id == *m_editingCommentID) point = CanvasPoint{comment.x, comment.y};
    } else if (m_composingPoint) {
        point = m_composingPoint;
    }
    if (!point) return;
    CanvasPoint anchor = CommentPlacement::framePoint(*point, m_view.zoomScale, m_titleBand);
    double width = CommentPlacement::composerWidth(m_frame.get_width());
    // A stored height of 0 means the composer has not reported one since it was opened, so it is
    // asked for its preferred height at this width.
    CanvasSize size{width, m_composerHeight > 0 ? m_composerHeight : m_composer->preferredHeight(width)};
    CanvasRect frame{anchor.x + 14, anchor.y - 8, size.width, size.height};
    if (auto geometry = viewGeometry()) {
        CanvasPoint inView{anchor.x + geometry->frameOrigin.x, anchor.y + geometry->frameOrigin.y};
        CanvasPoint origin = CommentPlacement::composerOrigin(inView, size, geometry->visibleArea);
        frame.x = origin.x - geometry->frameOrigin.x;
        frame.y = origin.y - geometry->frameOrigin.y;
    }
    m_composerFrame = frame;
    allocateCommentChrome(*m_composer, frame);
}

// Tests against the rectangle of the last placement. The left and top edges count as inside, the
// right and bottom ones do not. After cancelComposer() the result is false until the next
// placement.
bool FrameCommentPins::composerContains(CanvasPoint point) const {
    if (!m_composer || !m_composer->get_visible() || !m_composerFrame) return false;
    const CanvasRect& frame = *m_composerFrame;
    return point.x >= frame.x && point.y >= frame.y && point.x < frame.x + frame.width &&
           point.y < frame.y + frame.height;
}

void FrameCommentPins::handlePinHover(CommentPinView& pin, bool hovering) {
    if (isComposing() || !m_frame.get_parent()) return;
    if (!hovering) {
        // A leave that arrives after another pin was entered must not hide the new pin's card, so
        // only the pin on record may hide it.
        if (m_hoveredPinID == pin.commentID()) hidePeek();
        return;
    }
    auto comment = std::find_if(m_openComments.begin(), m_openComments.end(),
                                [&](const CanvasComment& open) { return open.id == pin.commentID(); });
    if (comment == m_openComments.end()) return;
    m_hoveredPinID = pin.commentID();
    if (!m_peek) {
        m_peek = std::make_unique<CommentPeekView>();
        m_peek->set_visible(false);
        m_peek->set_parent(m_frame);
    }
    m_peek->apply(*comment);
    gtk_widget_insert_before(GTK_WIDGET(m_peek->gobj()), m_frame.gobj(), nullptr);
    m_peek->set_visible(true);
    m_frame.queue_allocate();
}

void FrameCommentPins::hidePeek() {
    m_hoveredPinID.reset();
    if (m_peek) m_peek->set_visible(false);
}

// The clamped centre is kept in frame coordinates, and pinFrames() prefers it to the comment's
// point. An updateComments() call drops it, even during a drag, until the next drag event stores
// it anew.
void FrameCommentPins::dragPin(CommentPinView& pin, CanvasPoint centre) {
    hidePeek();
    CanvasSize bounds{static_cast<double>(m_frame.get_width()), static_cast<double>(m_frame.get_height())};
    m_draggedCentres[pin.commentID()] = CommentPlacement::clampedPinCentre(centre, bounds, m_titleBand);
    m_frame.queue_allocate();
}

void FrameCommentPins::finishDraggingPin(CommentPinView& pin, CanvasPoint centre) {
    auto dragged = m_draggedCentres.find(pin.commentID());
    // The last clamped centre counts, so the comment lands where the pin was shown. The raw centre
    // is used only when no drag position is on record.
    CanvasPoint dropped = dragged != m_draggedCentres.end() ? dragged->second : centre;
    CanvasPoint point = CommentPlacement::commentPointForPinCentre(dropped, m_view.zoomScale, m_titleBand);
    // The pin stays where it was dropped until the moved comment comes back.
    if (m_view.callbacks.onCommentMove) m_view.callbacks.onCommentMove(pin.commentID(), point);
}

// Creates the composer on first use and keeps it for later comments. What its text belongs to is
// held in m_composingPoint and m_editingCommentID, not in the handlers, so these are set once.
CommentComposerView& FrameCommentPins::composerView() {
    if (m_composer) return *m_composer;
    m_composer = std::make_unique<CommentComposerView>();
    std::weak_ptr<FrameCommentPins*> alive = m_alive;
    auto self = [alive]() -> FrameCommentPins* {
        auto owner = alive.lock();
        return owner ? *owner : nullptr;
    };
    m_composer->onSubmit = [self](const std::string& text) {
        if (auto* pins = self()) pins->commitComposer(text);
    };
    m_composer->onCancel = [self] {
        if (auto* pins = self()) pins->cancelComposer();
    };
    m_composer->onPreferredHeightChange = [self](double height) {
        auto* pins = self();
        // Changes of half a pixel or less ask for no new layout: after 80, a report of 80.4 is
        // dropped and 81 is taken.
        if (!pins || std::fabs(height - pins->m_composerHeight) <= 0.5) return;
        pins->m_composerHeight = height;
        pins->m_frame.queue_allocate();
    };
    m_composer->set_parent(m_frame);
    return *m_composer;
}

bool FrameCommentPins::acceptsComments() const {
    return m_view.commentMode() && !(m_core && m_core->displayedNotice());
}

CanvasPoint FrameCommentPins::contentPoint(CanvasPoint framePoint) const {
    return CommentPlacement::commentPointForPinCentre(framePoint, m_view.zoomScale, m_titleBand);
}

// The element lookup answers later, so its handler checks again that this object lives and that
// comments are still accepted; otherwise a composer could open after comment mode ended. The
// content point is worked out at the press, so zooming in between does not shift the comment.
void FrameCommentPins::placeComment(CanvasPoint framePoint) {
    if (!acceptsComments()) return;
    CanvasPoint point = contentPoint(framePoint);
    if (!m_core) {
        beginComposing(point, std::nullopt);
        return;
    }
    std::weak_ptr<FrameCommentPins*> alive = m_alive;
    PreviewPageQueries::commentElement(*m_core, point,
                                       [alive, point](std::optional<CanvasComment::Element> element) {
                                           auto owner = alive.lock();
                                           if (!owner || !*owner || !(*owner)->acceptsComments()) return;
                                           (*owner)->beginComposing(point, std::move(element));
                                       });
}

std::optional<CanvasPoint> FrameCommentPins::commentPointAt(CanvasPoint framePoint) const {
    CanvasSize bounds{static_cast<double>(m_frame.get_width()), static_cast<double>(m_frame.get_height())};
    if (!acceptsComments() || !CommentPlacement::contentContains(framePoint, bounds, m_titleBand))
        return std::nullopt;
    return contentPoint(framePoint);
}

void FrameCommentPins::commentElementAt(CanvasPoint contentPoint,
                                        std::function<void(std::optional<CanvasComment::Element>)> done) {
    if (!m_core) return done(std::nullopt);
    PreviewPageQueries::commentElement(*m_core, contentPoint, std::move(done));
}

// Every call raises the generation, so of several lookups only the newest may set the outline: if
// move 8 follows move 7, a late answer for 7 is dropped. Leaving the content raises it too, so a
// pending answer cannot bring the outline back.
void FrameCommentPins::pointerMoved(std::optional<CanvasPoint> framePoint) {
    ++m_hoverGeneration;
    CanvasSize bounds{static_cast<double>(m_frame.get_width()), static_cast<double>(m_frame.get_height())};
    bool looking = framePoint && acceptsComments() && m_core &&
                   CommentPlacement::contentContains(*framePoint, bounds, m_titleBand);
    if (!looking) {
        m_highlightedElement.reset();
        m_elementHighlight->set_visible(false);
        return;
    }
    int generation = m_hoverGeneration;
    std::weak_ptr<FrameCommentPins*> alive = m_alive;
    PreviewPageQueries::commentElement(*m_core, contentPoint(*framePoint),
                                       [alive, generation](std::optional<CanvasComment::Element> element) {
                                           auto owner = alive.lock();
                                           if (!owner || !*owner) return;
                                           FrameCommentPins& pins = **owner;
                                           if (generation != pins.m_hoverGeneration) return;
                                           if (!element) ++pins.m_hoverGeneration;
                                           pins.m_highlightedElement = std::move(element);
                                           pins.m_elementHighlight->set_visible(
                                               pins.m_highlightedElement.has_value());
                                           pins.m_frame.queue_allocate();
                                       });
}

// Only a draft of a new comment is cancelled. An edit opened from a pin stays, as beginEditing()
// does not depend on comment mode.
void FrameCommentPins::commentModeChanged(bool on) {
    if (on) return;
    pointerMoved(std::nullopt);
    // Escape leaves comment mode wherever the keyboard is, the composer included.
    if (m_composingPoint) cancelComposer();
}

// Composing and editing exclude each other: each start clears the other's fields, and
// commitComposer() tells by them what to send.
void FrameCommentPins::beginComposing(CanvasPoint point, std::optional<CanvasComment::Element> element) {
    m_editingCommentID.reset();
    m_composingPoint = point;
    m_composingElement = std::move(element);
    hidePeek();
    CommentComposerView& composer = composerView();
    gtk_widget_insert_before(GTK_WIDGET(composer.gobj()), m_frame.gobj(), nullptr);
    // Reset before present(), so that the height of the previous text is not reused and one
    // reported during the call is kept.
    m_composerHeight = 0;
    composer.present("", "Add a comment");
    composerOpened();
    m_frame.queue_allocate();
}

// An id with no open comment returns before any state changes, so a draft in progress survives.
// Otherwise the draft's point and element are dropped without a commit.
void FrameCommentPins::beginEditing(const Uuid& commentID) {
    auto comment = std::find_if(m_openComments.begin(), m_openComments.end(),
                                [&](const CanvasComment& open) { return open.id == commentID; });
    if (comment == m_openComments.end()) return;
    m_composingPoint.reset();
    m_composingElement.reset();
    m_editingCommentID = commentID;
    hidePeek();
    CommentComposerView& composer = composerView();
    gtk_widget_insert_before(GTK_WIDGET(composer.gobj()), m_frame.gobj(), nullptr);
    m_composerHeight = 0;
    composer.present(comment->text, "Edit comment");
    composerOpened();
    m_frame.queue_allocate();
}

// Takes copies first, because cancelComposer() clears these fields. The canvas hears that the
// composer closed, gets the focus, and only then receives the text.
void FrameCommentPins::commitComposer(const std::string& text) {
    const FrameViewCallbacks& callbacks = m_view.callbacks;
    std::optional<Uuid> editing = m_editingCommentID;
    std::optional<CanvasPoint> point = m_composingPoint;
    std::optional<CanvasComment::Element> element = m_composingElement;
    cancelComposer();
    // The canvas takes the keyboard back before the edit reaches it, so the
    // next key goes to the canvas again.
    if (Gtk::Widget* canvas = m_frame.get_parent()) canvas->grab_focus();
    if (editing) {
        if (callbacks.onCommentUpdate) callbacks.onCommentUpdate(*editing, text);
    } else if (point) {
        if (callbacks.onCommentCommit) callbacks.onCommentCommit(m_view.itemID(), *point, text, element);
    }
}

// May be called when nothing is open. The fields and the open flag are cleared before the canvas
// is told, so isComposing() is already false in its callback and a nested cancel does not report
// the closing twice.
void FrameCommentPins::cancelComposer() {
    m_composingPoint.reset();
    m_composingElement.reset();
    m_editingCommentID.reset();
    m_composerFrame.reset();
    if (m_composer) m_composer->dismiss();
    if (std::exchange(m_composerOpen, false) && m_view.callbacks.onCommentComposerOpen)
        m_view.callbacks.onCommentComposerOpen(false);
}

// Switching from one comment to another without a cancel leaves the flag set, so the canvas is not
// told again.
void FrameCommentPins::composerOpened() {
    if (!std::exchange(m_composerOpen, true) && m_view.callbacks.onCommentComposerOpen)
        m_view.callbacks.onCommentComposerOpen(true);
}

} // namespace morvex
