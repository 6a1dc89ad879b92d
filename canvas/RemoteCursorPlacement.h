#pragma once

#include "canvas/CanvasCamera.h"
#include "canvas/CanvasPresence.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// How collaborators' pointers, outlines and followed views are laid out on
// the canvas, without a display. View coordinates grow rightwards and upwards
// from the view's bottom-left corner.

// Collaborator colours, in palette order.
enum class CollaboratorColor { purple, teal, orange, pink, blue, green, yellow };
inline constexpr std::size_t kCollaboratorColorCount = 7;

// The same text always gives the same colour on every computer, so one
// person's pointer and outlines match everywhere.
CollaboratorColor collaboratorColor(std::string_view text);

// A pointer arrow with its name tag: the tag's top edge sits at the pointer.
inline constexpr double kPointerViewHeight = 40;
// Pointers this far outside the view still show, so one that just left is not dropped.
inline constexpr double kPointerHorizontalMargin = 24;
inline constexpr double kPointerVerticalMargin = 40;
// Longer moves jump instead of gliding.
inline constexpr double kPointerGlideLimit = 500;
inline constexpr double kPointerGlideSeconds = 0.065;
inline constexpr std::size_t kPointerLabelCharacters = 24;
inline constexpr double kPointerViewMaximumWidth = 180;

// The cursors whose view position (canvas point placed with `camera`) lies
// in a view of `bounds` grown by the margins, in order, with `point` now in
// view coordinates. Minimum edges are inside, maximum edges are not.
std::vector<RemoteCursor> placeRemoteCursors(const std::vector<RemoteCursor>& cursors,
                                             const CanvasCamera& camera, CanvasSize bounds);
// The outlines with their rectangles in view coordinates.
std::vector<RemoteOutline> placeRemoteOutlines(const std::vector<RemoteOutline>& outlines,
                                               const CanvasCamera& camera);

// Whether a shown pointer moving from `from` to `to` glides rather than jumps.
bool pointerGlides(CanvasPoint from, CanvasPoint to, bool animated, bool reduceMotion);
// Where a pointer stands `elapsed` seconds into a glide (linear timing).
CanvasPoint pointerGlidePosition(CanvasPoint from, CanvasPoint to, double elapsed);

// The first 24 characters of a name, a character being a code point together
// with the combining marks that follow it.
std::string pointerLabel(std::string_view name);
// The pointer view's width for a label of that drawn width.
double pointerViewWidth(double labelWidth);
// The text drawn above an outline.
std::string outlineCaption(const RemoteOutline& outline);
// The area an outline repaints, its caption above it included.
CanvasRect outlineRepaintArea(const CanvasRect& rect);

// Following another person's view.
inline constexpr double kMinimumFollowScale = 0.05;
inline constexpr double kMaximumFollowScale = 4;

// The camera that shows the person: their viewport fitted into `visible` (a
// rectangle of view coordinates) and centred, or, without a usable viewport,
// its centre or else `point` in the middle at the current scale. None when
// the camera already is that one.
std::optional<CanvasCamera> followCamera(const CanvasCamera& current, const CanvasRect& visible,
                                         CanvasPoint point, const std::optional<CanvasRect>& viewport);

// One step of the glide toward a followed view: 30 % of the remaining way,
// or the target itself once within half a point and 0.0001 of scale.
struct FollowStep {
    CanvasCamera camera;
    bool arrived = false;
};
FollowStep followStep(const CanvasCamera& current, const CanvasCamera& target);

} // namespace morvex
