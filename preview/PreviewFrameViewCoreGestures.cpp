/*
 * Turns presses, drags and releases on a preview frame into selecting, moving, resizing,
 * Option-drag copying or picking an element inside the page. mouseDown decides what the press may
 * become and stores its starting state; mouseDragged works out the geometry afresh from that start
 * on each event; mouseUp reports the outcome and clears the state, while cancelMoveGesture puts
 * the starting geometry back. Travel is measured in window coordinates, so the frame moving under
 * the pointer does not disturb it. A returned string is the cursor to show.
 */
#include "preview/PreviewFrameViewCore.h"

#include <charconv>
#include <cmath>

namespace morvex {
namespace {

// Travel, in points, before a press in a story's content or an Option press
// turns into a drag.
constexpr double kDragThreshold = 4;
// A move that ends this close to its start was a click.
constexpr double kMoveThreshold = 2;

constexpr const char* kArrowCursor = "default";
constexpr const char* kOpenHandCursor = "grab";

// The shortest decimal text that reads back as the same number ("50", "12.5").
std::string decimalText(double value) {
    // The shortest form of a double needs at most 24 characters, so the conversion cannot run out
    // of room and its error code is not read.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

double distance(CanvasPoint a, CanvasPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

double PreviewFrameViewCore::titleBand() const {
    return morvex::titleBand(m_isLooseLayer, m_isPresentationPreview);
}

// Measured from the frame's own top left corner, not in canvas coordinates. With a band of 20, a
// frame 200 high has content from y 20 with height 180; a frame shorter than its band gets height
// 0, not a negative one.
CanvasRect PreviewFrameViewCore::contentRect() const {
    const CanvasRect& frame = m_view.frame();
    double band = titleBand();
    return {0, band, frame.width, std::max(0.0, frame.height - band)};
}

bool PreviewFrameViewCore::ownsInteraction() const {
    // An open comment composer owns the frame too; the widget, which holds
    // the composer, adds that (PreviewFrameView::ownsInteraction).
    return isMovingOrResizing() || m_designEditorBridge->editingText;
}

std::optional<FrameHandle> PreviewFrameViewCore::resizeHandle(CanvasPoint point) const {
    if (!m_isSelected || m_commentMode) return std::nullopt;
    return resizeHandleAt(contentRect(), point);
}

std::optional<std::string> PreviewFrameViewCore::cursorAt(CanvasPoint point) const {
    // Handles are tried before the title strip, the same order mouseDown uses, so the cursor
    // matches what a press would do where the two overlap.
    if (auto handle = resizeHandle(point)) return std::string(resizeCursorName(*handle));
    bool bare = m_isLooseLayer || m_isPresentationPreview;
    CanvasRect strip{0, 0, m_view.frame().width, bare ? 0.0 : kFrameTitleStrip};
    if (!m_commentMode && rectContains(strip, point)) return std::string(kOpenHandCursor);
    return std::nullopt;
}

std::optional<std::string> PreviewFrameViewCore::mouseDown(const Pointer& pointer, bool allowsGeometry) {
    const FrameViewCallbacks& callbacks = m_view.callbacks;
    CanvasPoint point = pointer.point;
    CanvasRect content = contentRect();
    bool inContent = rectContains(content, point);
    // Looked up before onSelect runs, so the press that first selects a frame finds no handle and
    // cannot also resize it.
    std::optional<FrameHandle> handle = resizeHandle(point);

    // Over a notice the press only selects; the notice's buttons take their own clicks.
    if (m_displayedNotice && !handle && inContent) {
        if (callbacks.onSelect) callbacks.onSelect(itemID());
        return std::nullopt;
    }
    // A press left over from an earlier gesture would make mouseUp pick an element at the old
    // point.
    m_inspectionPress.reset();
    if (m_commentMode && inContent) {
        // The widget's comment pins take this press and open the composer.
        return std::nullopt;
    }
    if (m_canvasKind == HTMLCanvasKind::text && pointer.clickCount == 2) {
        if (callbacks.onSelect) callbacks.onSelect(itemID());
        m_designEditorBridge->command("editFirstText", {});
        return std::nullopt;
    }
    m_surface.focusCanvas();
    if (callbacks.onSelect) callbacks.onSelect(itemID());
    if (!allowsGeometry) return std::nullopt;

    if (handle) {
        if (callbacks.canBeginWorkspaceInteraction && !callbacks.canBeginWorkspaceInteraction())
            return std::nullopt;
        // The whole starting frame is kept so that each drag event applies total travel to it, and
        // rounding or limits never add up between events.
        m_resizeStart = ResizeStart{*handle, pointer.windowLocation, m_view.frame()};
        if (callbacks.onInteractionPreview)
            callbacks.onInteractionPreview(CanvasInteraction::Kind::resize, m_view.frame());
        return std::string(resizeCursorName(*handle));
    }

    bool bare = m_isLooseLayer || m_isPresentationPreview;
    CanvasRect strip{0, 0, m_view.frame().width, bare ? 0.0 : kFrameTitleStrip};
    bool inspectable =
        (m_isStory || m_isLocalComponent) && !m_designEditorBridge->enabled() && !m_isPlaying && inContent;
    // A loose layer can be dragged from anywhere in it; other frames only from the title strip or
    // from content that can be inspected.
    if (!rectContains(strip, point) && !m_isLooseLayer && !inspectable) return std::nullopt;

    if (inspectable) {
        // Converts to page coordinates by taking off the band and undoing the zoom: with a band of
        // 20 and zoom 0.5, the point (100, 70) becomes (200, 100).
        double zoom = m_view.zoomScale;
        m_inspectionPress = InspectionPress{{point.x / zoom, (point.y - titleBand()) / zoom}, false};
    }
    // The inspection press is already stored, so when the workspace refuses a move, a click still
    // picks an element on release.
    if (callbacks.canBeginWorkspaceInteraction && !callbacks.canBeginWorkspaceInteraction())
        return std::nullopt;
    const CanvasRect& frame = m_view.frame();
    m_moveStart = MoveStart{pointer.windowLocation, {frame.x, frame.y}, pointer.modifiers.option};
    // An Option press moves a copy and leaves this frame in place, so no move preview is announced
    // for it.
    if (!pointer.modifiers.option && callbacks.onInteractionPreview)
        callbacks.onInteractionPreview(CanvasInteraction::Kind::move, frame);
    return std::string(kArrowCursor);
}

std::optional<std::string> PreviewFrameViewCore::mouseDragged(const Pointer& pointer) {
    const FrameViewCallbacks& callbacks = m_view.callbacks;
    if (m_resizeStart) {
        const ResizeStart start = *m_resizeStart;
        double dx = pointer.windowLocation.x - start.point.x;
        double dy = pointer.windowLocation.y - start.point.y;
        CanvasRect proposed = proposedResizeFrame(start.handle, start.frame, dx, dy);
        double band = titleBand();
        // Shift keeps the proportions of the content alone, since the band does not grow with it.
        // With a band of 20, a 200 by 120 frame holds 200 by 100 of content; at width 300 the
        // content is 150 high and the frame 170.
        if (pointer.modifiers.shift) {
            auto contentOf = [band](CanvasRect frame) {
                frame.height = std::max(1.0, frame.height - band);
                return frame;
            };
            CanvasRect corrected =
                preservingAspectRatio(start.handle, contentOf(start.frame), contentOf(proposed));
            corrected.height += band;
            proposed = corrected;
        }
        std::string cursor(resizeCursorName(start.handle));
        // A drag that would collapse the frame is ignored, and the last usable size stays.
        if (proposed.width < 1 || proposed.height < 1) return cursor;
        double zoom = m_view.zoomScale;
        // The logical size is the page's size without zoom or band: a 300 by 170 frame at zoom 0.5
        // with a band of 20 gives 600 by 300. It must change together with the frame.
        m_view.logicalSize = {proposed.width / zoom, std::max(1.0, (proposed.height - band) / zoom)};
        m_view.setFrame(proposed);
        applyWebViewZoom();
        m_view.setNeedsLayout();
        if (callbacks.onInteractionPreview)
            callbacks.onInteractionPreview(CanvasInteraction::Kind::resize, proposed);
        return cursor;
    }
    if (!m_moveStart) return std::nullopt;

    const MoveStart start = *m_moveStart;
    CanvasPoint travel{pointer.windowLocation.x - start.point.x, pointer.windowLocation.y - start.point.y};
    double length = std::hypot(travel.x, travel.y);
    // Travel of (2, 3) is about 3.6 points and still a click; (3, 3) is about 4.2 and starts the
    // drag. The flag then stays set, so coming back near the start neither stops the move nor
    // picks an element on release.
    if (m_inspectionPress && !m_inspectionPress->dragged) {
        if (length < kDragThreshold) return std::nullopt;
        m_inspectionPress->dragged = true;
    }
    if (start.duplicate) {
        // The copy is requested once, when travel first reaches the threshold. If none is
        // returned, the next drag event asks again.
        if (!m_optionDragCopy) {
            if (length < kDragThreshold || !callbacks.onOptionDragBegin) return std::nullopt;
            m_optionDragCopy = callbacks.onOptionDragBegin(itemID());
            if (!m_optionDragCopy) return std::nullopt;
        }
        const CanvasRect& copy = m_optionDragCopy->frame();
        m_optionDragCopy->setFrame(
            {start.origin.x + travel.x, start.origin.y + travel.y, copy.width, copy.height});
        return std::nullopt;
    }
    const CanvasRect& frame = m_view.frame();
    CanvasRect moved{start.origin.x + travel.x, start.origin.y + travel.y, frame.width, frame.height};
    m_view.setFrame(moved);
    if (callbacks.onInteractionPreview) callbacks.onInteractionPreview(CanvasInteraction::Kind::move, moved);
    return std::nullopt;
}

std::optional<std::string> PreviewFrameViewCore::mouseUp(const Pointer& pointer) {
    const FrameViewCallbacks& callbacks = m_view.callbacks;
    // Play and comment mode are checked again because either may have been switched on since the
    // press.
    if (m_inspectionPress && !m_inspectionPress->dragged && !m_isPlaying && !m_commentMode)
        m_designEditorBridge->command("selectAt", {{"x", decimalText(m_inspectionPress->point.x)},
                                                   {"y", decimalText(m_inspectionPress->point.y)}});
    m_inspectionPress.reset();

    const CanvasRect& frame = m_view.frame();
    if (m_optionDragCopy) {
        const CanvasRect& copy = m_optionDragCopy->frame();
        if (callbacks.onOptionDragEnd)
            callbacks.onOptionDragEnd(m_optionDragCopy->itemID(), {copy.x, copy.y});
    } else if (m_moveStart && !m_moveStart->duplicate &&
               distance({frame.x, frame.y}, m_moveStart->origin) > kMoveThreshold) {
        if (callbacks.onMove) callbacks.onMove(itemID(), {frame.x, frame.y});
    }
    // Read out before the start is cleared, so onResize gets the final frame and runs with no
    // resize still pending.
    bool resizing = m_resizeStart.has_value();
    CanvasRect finalFrame = m_view.frame();
    m_optionDragCopy = nullptr;
    m_resizeStart.reset();
    m_moveStart.reset();
    if (resizing && callbacks.onResize) callbacks.onResize(itemID(), finalFrame);
    if (callbacks.onInteractionPreview) callbacks.onInteractionPreview(std::nullopt, std::nullopt);
    if (auto handle = resizeHandle(pointer.point)) return std::string(resizeCursorName(*handle));
    return std::string(kArrowCursor);
}

void PreviewFrameViewCore::cancelMoveGesture() {
    m_inspectionPress.reset();
    if (m_moveStart) {
        const CanvasRect& frame = m_view.frame();
        // Only the origin goes back; a move never changes the size. After an Option drag this
        // changes nothing, because the frame itself stayed put.
        m_view.setFrame({m_moveStart->origin.x, m_moveStart->origin.y, frame.width, frame.height});
        m_moveStart.reset();
    }
    if (m_resizeStart) {
        const CanvasRect start = m_resizeStart->frame;
        double zoom = m_view.zoomScale;
        // The page's logical size has to return with the frame, or the page would keep the size of
        // the abandoned drag.
        m_view.logicalSize = {start.width / zoom, std::max(1.0, (start.height - titleBand()) / zoom)};
        m_view.setFrame(start);
        applyWebViewZoom();
        m_view.setNeedsLayout();
        m_resizeStart.reset();
    }
    m_optionDragCopy = nullptr;
    if (m_view.callbacks.onInteractionPreview)
        m_view.callbacks.onInteractionPreview(std::nullopt, std::nullopt);
}

void PreviewFrameViewCore::activateFromThumbnail(const Pointer& pointer) {
    // Without geometry the press selects the frame but stores no gesture or inspection press, so
    // the element is picked here instead of on release.
    mouseDown(pointer, false);
    if (m_commentMode || !rectContains(contentRect(), pointer.point)) return;
    double zoom = m_view.zoomScale;
    m_designEditorBridge->command("selectAt", {{"x", decimalText(pointer.point.x / zoom)},
                                               {"y", decimalText((pointer.point.y - titleBand()) / zoom)},
                                               {"deep", pointer.modifiers.command ? "true" : "false"}});
}

void PreviewFrameViewCore::isSelectedDidChange() {
    // Comment mode keeps the editor inactive even on a selected frame, just as it hides the resize
    // handles.
    m_designEditorBridge->setActive(m_isSelected && !m_commentMode, m_view.zoomScale);
    m_surface.chromeDidChange();
}

} // namespace morvex
