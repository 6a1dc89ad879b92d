/*
 * Decides who receives a pointer event through a fixed ladder of tests in which the first match
 * returns, so the order of the tests is the precedence. The title icon and pins come before the
 * resize handles, and these before the two buttons, the title strip, the notice and comment mode.
 * A point that no test claims goes to the page.
 */
#include "preview/FrameHitTest.h"

#include "preview/ArtboardGeometry.h"
#include "preview/FrameHandles.h"

namespace morvex {

FrameHitTarget frameHitTarget(const FrameHitState& state, CanvasPoint point, bool contextClick) {
    CanvasRect bounds{0, 0, state.bounds.width, state.bounds.height};
    bool inBounds = rectContains(bounds, point);
    if (contextClick && inBounds) return FrameHitTarget::frame;
    if (state.titleIconVisible && rectContains(state.titleIcon, point)) return FrameHitTarget::titleIcon;
    for (const auto& pin : state.pins)
        if (rectContains(insetRect(pin, -4), point)) return FrameHitTarget::commentPin;
    bool handlesLive = state.selected && !state.commentMode;
    if (!state.presentationPreview && handlesLive && resizeHandleAt(state.content, point))
        return FrameHitTarget::frame;
    if (state.copyReferenceVisible && rectContains(state.copyReference, point))
        return FrameHitTarget::copyReferenceButton;
    if (state.playVisible && rectContains(state.play, point)) return FrameHitTarget::playButton;
    if (!state.presentationPreview) {
        CanvasRect strip{0, 0, state.bounds.width, state.looseLayer ? 0.0 : kFrameTitleStrip};
        if (rectContains(strip, point)) return FrameHitTarget::frame;
    }
    // A displayed notice covers the whole frame: outside its host, nothing in bounds reaches the
    // page.
    if (state.noticeDisplayed && inBounds) {
        if (state.hasNoticeHost && state.noticeHostVisible && rectContains(state.noticeHost, point))
            return FrameHitTarget::notice;
        return FrameHitTarget::frame;
    }
    if (state.commentMode && inBounds) return FrameHitTarget::frame;
    // With the tool "move", a loose layer without nested layers is taken by the frame; with "text"
    // and the editor enabled, the press falls through to the page.
    if (rectContains(state.content, point) && !state.playing) {
        bool drawingTool =
            state.editorTool == "text" || state.editorTool == "frame" || state.editorTool == "shape";
        if (state.looseLayer && !state.hasNestedLayers && !drawingTool && !state.editingText)
            return FrameHitTarget::frame;
        if (!state.editorEnabled) return FrameHitTarget::frame;
    }
    return FrameHitTarget::page;
}

} // namespace morvex
