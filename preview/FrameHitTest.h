#pragma once

#include "document/CanvasGeometry.h"

#include <string_view>
#include <vector>

namespace morvex {

// Who receives a pointer event at a point of a live frame.
enum class FrameHitTarget {
    // The frame itself: select, move, resize, comment, menu.
    frame,
    titleIcon,
    commentPin,
    copyReferenceButton,
    playButton,
    // The notice card's own controls.
    notice,
    // Whatever lies under the point: the hosted page (or its design editor),
    // or the frame itself where no page is, such as the gap below the title.
    page,
};

// The frame's state as hit testing reads it; rectangles in the frame's own
// coordinates (origin top-left, y down).
struct FrameHitState {
    CanvasSize bounds;
    CanvasRect content;
    bool looseLayer = false;
    bool presentationPreview = false;
    bool selected = false;
    bool commentMode = false;
    bool playing = false;
    bool titleIconVisible = false;
    CanvasRect titleIcon;
    bool copyReferenceVisible = false;
    CanvasRect copyReference;
    bool playVisible = false;
    CanvasRect play;
    std::vector<CanvasRect> pins;
    bool noticeDisplayed = false;
    bool hasNoticeHost = false;
    bool noticeHostVisible = false;
    CanvasRect noticeHost;
    bool hasNestedLayers = false;
    std::string_view editorTool = "move";
    bool editingText = false;
    bool editorEnabled = false;
};

// `contextClick` is a secondary press (or a primary one with Control): the
// menu is the frame's, never the page's.
FrameHitTarget frameHitTarget(const FrameHitState& state, CanvasPoint point, bool contextClick);

} // namespace morvex
