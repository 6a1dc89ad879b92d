/*
 * Converts between comment points and frame points, and keeps pins, peeks and the composer within
 * their bounds. The functions hold no state. framePoint and commentPointForPinCentre undo each
 * other, so a change to one needs the same change in the other, or a dropped pin would jump.
 */
#include "canvas/CommentPlacement.h"

#include <algorithm>

namespace morvex::CommentPlacement {

CanvasPoint framePoint(CanvasPoint commentPoint, double zoom, double titleBand) {
    return {commentPoint.x * zoom, commentPoint.y * zoom + titleBand};
}

CanvasRect pinFrame(CanvasPoint commentPoint, double zoom, double titleBand) {
    CanvasPoint centre = framePoint(commentPoint, zoom, titleBand);
    return {centre.x - kPinSize / 2, centre.y - kPinSize / 2, kPinSize, kPinSize};
}

CanvasPoint clampedPinCentre(CanvasPoint wanted, CanvasSize frameBounds, double titleBand) {
    double half = kPinSize / 2;
    // The lower limit wins in a frame too small for the pin: at a width of 20 the upper limit is
    // max(14, 6) = 14, so the centre stays at 14.
    return {std::min(std::max(wanted.x, half), std::max(half, frameBounds.width - half)),
            std::min(std::max(wanted.y, half + titleBand),
                     std::max(half + titleBand, frameBounds.height - half))};
}

CanvasPoint commentPointForPinCentre(CanvasPoint centre, double zoom, double titleBand) {
    double z = std::max(zoom, 0.001);
    return {centre.x / z, (centre.y - titleBand) / z};
}

bool contentContains(CanvasPoint point, CanvasSize frameBounds, double titleBand) {
    return point.x >= 0 && point.x < frameBounds.width && point.y >= titleBand &&
           point.y < frameBounds.height;
}

CanvasPoint clampedIntoView(CanvasPoint origin, CanvasSize size, CanvasSize view) {
    auto axis = [](double value, double extent, double room) {
        // In a room of 800, an extent of 260 may start from 8 to 532; in a room of 100 the upper
        // limit of -168 is raised to 8.
        return std::min(std::max(room - extent - kViewMargin, kViewMargin), std::max(value, kViewMargin));
    };
    return {axis(origin.x, size.width, view.width), axis(origin.y, size.height, view.height)};
}

CanvasPoint peekOrigin(const CanvasRect& pin, CanvasSize peekSize, CanvasSize view) {
    CanvasPoint origin{pin.x + pin.width + kViewMargin, pin.y + pin.height / 2 - peekSize.height / 2};
    bool meetsView = origin.x < view.width && origin.x + peekSize.width > 0 && origin.y < view.height &&
                     origin.y + peekSize.height > 0;
    // Clamping a peek that lies wholly outside would pull it to an edge, away from its unseen pin.
    return meetsView ? clampedIntoView(origin, peekSize, view) : origin;
}

double composerWidth(double frameWidth) {
    return std::min(std::max(frameWidth - 32, kComposerMinimumWidth), kComposerMaximumWidth);
}

CanvasPoint composerOrigin(CanvasPoint pointInView, CanvasSize composerSize, const CanvasRect& visibleArea) {
    // Clamping measures from 0, so the point moves into the area's own coordinates here and back
    // below.
    CanvasPoint inArea =
        clampedIntoView({pointInView.x + 14 - visibleArea.x, pointInView.y - 8 - visibleArea.y}, composerSize,
                        {visibleArea.width, visibleArea.height});
    return {inArea.x + visibleArea.x, inArea.y + visibleArea.y};
}

} // namespace morvex::CommentPlacement
