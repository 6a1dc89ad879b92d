/*
 * Turns collaborators' pointers, outlines and viewports into view coordinates, colours, label text
 * and camera moves, keeping no state between calls. Pointers and outlines both pass through the
 * camera, but only pointers are dropped when they fall outside the widened view. Following has two
 * parts: followCamera computes a target, and followStep, given its own last camera again, closes
 * in on that target until it reports arrival.
 */
#include "canvas/RemoteCursorPlacement.h"

#include "canvas/CanvasViewport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace morvex {

namespace {

bool containsPoint(const CanvasRect& rect, CanvasPoint point) {
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y &&
           point.y < rect.y + rect.height;
}

// One code point's length from its lead byte; a stray byte counts alone.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Joins the payload bits of one sequence; `at + length` must stay inside `text`, as nothing is
// checked here. Bytes C3 A9 give (3 << 6) | 0x29 = 0xE9.
std::uint32_t decode(std::string_view text, std::size_t at, std::size_t length) {
    auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[at + index]); };
    switch (length) {
    case 2:
        return ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
    case 3:
        return ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
    case 4:
        return ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) |
               (byte(3) & 0x3Fu);
    default:
        return byte(0);
    }
}

// Marks that draw on the character before them rather than as one of their own.
bool joinsPrevious(std::uint32_t codePoint) {
    return (codePoint >= 0x0300 && codePoint <= 0x036F) || (codePoint >= 0x1AB0 && codePoint <= 0x1AFF) ||
           (codePoint >= 0x1DC0 && codePoint <= 0x1DFF) || (codePoint >= 0x20D0 && codePoint <= 0x20FF) ||
           (codePoint >= 0xFE00 && codePoint <= 0xFE0F) || (codePoint >= 0xFE20 && codePoint <= 0xFE2F) ||
           (codePoint >= 0x1F3FB && codePoint <= 0x1F3FF) || codePoint == 0x200D;
}

} // namespace

CollaboratorColor collaboratorColor(std::string_view text) {
    // The mask keeps the running value below 2^31, so multiplying by 31 cannot overflow. "ab"
    // gives 97 * 31 + 98 = 3105, and 3105 % 7 = 4 is blue; empty text gives 0, purple.
    std::uint64_t hash = 0;
    for (unsigned char byte : text)
        hash = (hash * 31 + byte) & 0x7FFFFFFF;
    return static_cast<CollaboratorColor>(hash % kCollaboratorColorCount);
}

std::vector<RemoteCursor> placeRemoteCursors(const std::vector<RemoteCursor>& cursors,
                                             const CanvasCamera& camera, CanvasSize bounds) {
    // A view of 800 by 600 accepts x from -24 to just under 824 and y from -40 to just under 640.
    CanvasRect area{-kPointerHorizontalMargin, -kPointerVerticalMargin,
                    bounds.width + 2 * kPointerHorizontalMargin, bounds.height + 2 * kPointerVerticalMargin};
    std::vector<RemoteCursor> placed;
    for (auto cursor : cursors) {
        cursor.point = camera.toView(cursor.point);
        if (containsPoint(area, cursor.point)) placed.push_back(std::move(cursor));
    }
    return placed;
}

std::vector<RemoteOutline> placeRemoteOutlines(const std::vector<RemoteOutline>& outlines,
                                               const CanvasCamera& camera) {
    std::vector<RemoteOutline> placed = outlines;
    // A collaborator's frame may lie anywhere they could send; the renderer takes only so much.
    for (auto& outline : placed)
        outline.rect = drawablePlacement(camera.toView(outline.rect));
    return placed;
}

bool pointerGlides(CanvasPoint from, CanvasPoint to, bool animated, bool reduceMotion) {
    return animated && !reduceMotion && std::hypot(to.x - from.x, to.y - from.y) < kPointerGlideLimit;
}

CanvasPoint pointerGlidePosition(CanvasPoint from, CanvasPoint to, double elapsed) {
    double progress = std::clamp(elapsed / kPointerGlideSeconds, 0.0, 1.0);
    return {from.x + (to.x - from.x) * progress, from.y + (to.y - from.y) * progress};
}

std::string pointerLabel(std::string_view name) {
    std::size_t characters = 0;
    std::size_t at = 0;
    while (at < name.size()) {
        // A sequence cut short by the end of the name shrinks to the bytes left, so decode stays
        // within the text.
        std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(name[at])), name.size() - at);
        if (!joinsPrevious(decode(name, at, length))) {
            // Stopping where the 25th character starts, not right after the 24th, keeps the marks
            // that follow the 24th.
            if (characters == kPointerLabelCharacters) break;
            ++characters;
        }
        at += length;
    }
    return std::string(name.substr(0, at));
}

double pointerViewWidth(double labelWidth) {
    return std::min(labelWidth + 23, kPointerViewMaximumWidth);
}

std::string outlineCaption(const RemoteOutline& outline) {
    return outline.isEditing ? outline.name + " \u00B7 editing" : outline.name;
}

CanvasRect outlineRepaintArea(const CanvasRect& rect) {
    return {rect.x - 3, rect.y - 25, rect.width + 6, rect.height + 50};
}

std::optional<CanvasCamera> followCamera(const CanvasCamera& current, const CanvasRect& visible,
                                         CanvasPoint point, const std::optional<CanvasRect>& viewport) {
    CanvasCamera target = current;
    CanvasPoint centre = point;
    if (viewport) {
        centre = {viewport->x + viewport->width / 2, viewport->y + viewport->height / 2};
        // A viewport without width or height still supplies the centre, but the current scale
        // stays, which also avoids dividing by zero.
        if (viewport->width > 0 && viewport->height > 0)
            target.scale =
                std::clamp(std::min(visible.width / viewport->width, visible.height / viewport->height),
                           kMinimumFollowScale, kMaximumFollowScale);
    }
    // Solves centre * scale + translation = middle of `visible`. With `visible` 800 by 600 and a
    // viewport 1600 by 600, both at the origin, the scale is min(0.5, 1) = 0.5 and the translation
    // (400 - 400, 300 - 150) = (0, 150).
    target.translation = {visible.x + visible.width / 2 - centre.x * target.scale,
                          visible.y + visible.height / 2 - centre.y * target.scale};
    // A point or viewport that is not finite, or overflows, shows up here and leaves the camera
    // where it is.
    if (!target.translation.isFinite() || !std::isfinite(target.scale) || target == current)
        return std::nullopt;
    return target;
}

FollowStep followStep(const CanvasCamera& current, const CanvasCamera& target) {
    double remaining = std::hypot(target.translation.x - current.translation.x,
                                  target.translation.y - current.translation.y);
    // Each step leaves 70 % of the distance, so without this snap the glide would only creep
    // closer: 100 points are down to about 0.47 after 15 steps, and the next call lands on the
    // target.
    if (remaining <= 0.5 && std::abs(target.scale - current.scale) <= 0.0001) return {target, true};
    CanvasCamera next = current;
    next.scale += (target.scale - current.scale) * 0.3;
    next.translation.x += (target.translation.x - current.translation.x) * 0.3;
    next.translation.y += (target.translation.y - current.translation.y) * 0.3;
    return {next, false};
}

} // namespace morvex
