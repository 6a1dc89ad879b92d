#pragma once

#include "canvas/CanvasInput.h"
#include "document/CanvasGeometry.h"

namespace morvex {

// One primary-button event over the canvas.
struct PointerInput {
    // In view coordinates (origin bottom-left, y up).
    CanvasPoint location;
    // In the window's coordinates, y up like the view's: pans follow the
    // pointer across the window even while the view itself moves.
    CanvasPoint windowLocation;
    KeyModifiers modifiers;
};

// The cursor names the canvas shows, as the desktop's cursor theme knows them.
namespace CanvasCursor {
inline constexpr const char* arrow = "default";
inline constexpr const char* textBeam = "text";
inline constexpr const char* crosshair = "crosshair";
inline constexpr const char* openHand = "grab";
inline constexpr const char* closedHand = "grabbing";
// The comment bubble of comment mode, drawn by the canvas itself.
inline constexpr const char* comment = "morvex-comment";
// The comment cursor while a voice comment records.
inline constexpr const char* recordingComment = "morvex-comment-recording";
} // namespace CanvasCursor

} // namespace morvex
