#pragma once

#include "document/CanvasGeometry.h"

namespace morvex {

// Where the comment chrome of a live frame goes. Frame points have their
// origin at the frame's top-left corner with y growing downward; a comment's
// point is in the item's content, in canvas units from the content's
// top-left corner, so a pin follows its item wherever the item moves and
// keeps its place in the content when the item is resized. `titleBand` is
// the unscaled title strip above the content (0 for loose layers).
namespace CommentPlacement {

inline constexpr double kPinSize = 28;
inline constexpr double kViewMargin = 8;
inline constexpr double kPeekWidth = 260;
inline constexpr double kComposerMinimumWidth = 280;
inline constexpr double kComposerMaximumWidth = 420;
// The comment cursor's bubble, and the pointer's hot spot inside it.
inline constexpr double kCursorSize = 28;
inline constexpr double kCursorHotSpot = 4;

// The frame point of a comment point at `zoom`.
CanvasPoint framePoint(CanvasPoint commentPoint, double zoom, double titleBand);
// The 28-point pin centred on the comment point.
CanvasRect pinFrame(CanvasPoint commentPoint, double zoom, double titleBand);
// A dragged pin's centre, kept inside the content area below the title band.
CanvasPoint clampedPinCentre(CanvasPoint wanted, CanvasSize frameBounds, double titleBand);
// The comment point of a dropped pin's centre; zoom below 0.001 counts as 0.001.
CanvasPoint commentPointForPinCentre(CanvasPoint centre, double zoom, double titleBand);
// Whether a frame point lies in the content, below the title band.
bool contentContains(CanvasPoint framePoint, CanvasSize frameBounds, double titleBand);

// Keeps `origin` so that a box of `size` stays `kViewMargin` inside a view
// of `view` size on both axes; a box larger than the view sits at the margin.
CanvasPoint clampedIntoView(CanvasPoint origin, CanvasSize size, CanvasSize view);
// The peek's origin in the view (y down): right of the pin, centred on it,
// clamped into the view unless it lies wholly outside.
CanvasPoint peekOrigin(const CanvasRect& pinInView, CanvasSize peekSize, CanvasSize view);
// The composer is as wide as the frame less 32 points, within 280…420.
double composerWidth(double frameWidth);
// The composer's origin in the view (y down): just right of the comment
// point, its top 8 points above it, kept inside the area of the view that
// the side panels leave visible.
CanvasPoint composerOrigin(CanvasPoint pointInView, CanvasSize composerSize, const CanvasRect& visibleArea);

} // namespace CommentPlacement
} // namespace morvex
