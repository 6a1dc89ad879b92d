/*
 * Cuts the bounds into horizontal bands at every top and bottom edge of the clipped covers, then
 * sweeps each band from left to right and emits the gaps between covers. Within a band the set of
 * covers does not change, so each gap is a plain rectangle. Gaps in neighbouring bands are not
 * joined.
 */
#include "canvas/UncoveredArea.h"

#include <algorithm>

namespace morvex {
namespace {

struct Span {
    double from = 0;
    double to = 0;
};

// The covers inside `bounds`, cut to it; the empty ones left out.
std::vector<CanvasRect> clippedCovers(const CanvasRect& bounds, const std::vector<CanvasRect>& covers) {
    std::vector<CanvasRect> clipped;
    clipped.reserve(covers.size());
    for (const CanvasRect& cover : covers) {
        double left = std::max(cover.x, bounds.x),
               right = std::min(cover.x + cover.width, bounds.x + bounds.width);
        double top = std::max(cover.y, bounds.y),
               bottom = std::min(cover.y + cover.height, bounds.y + bounds.height);
        if (left < right && top < bottom) clipped.push_back({left, top, right - left, bottom - top});
    }
    return clipped;
}

} // namespace

std::vector<CanvasRect> uncoveredArea(const CanvasRect& bounds, const std::vector<CanvasRect>& covers) {
    // Written as a negation so that a NaN size gives an empty result too.
    if (!(bounds.width > 0) || !(bounds.height > 0)) return {};
    std::vector<CanvasRect> clipped = clippedCovers(bounds, covers);
    if (clipped.empty()) return {bounds};
    std::vector<double> edges{bounds.y, bounds.y + bounds.height};
    for (const CanvasRect& cover : clipped) {
        edges.push_back(cover.y);
        edges.push_back(cover.y + cover.height);
    }
    std::sort(edges.begin(), edges.end());
    // Edges shared by covers would otherwise make bands of no height.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    std::vector<CanvasRect> uncovered;
    std::vector<Span> spans;
    // Bounds of 100 by 100 with a cover at (20, 30) sized 40 by 50 give bands 0–30, 30–80 and
    // 80–100: the outer two come out whole, the middle one as 0–20 and 60–100.
    for (std::size_t band = 0; band + 1 < edges.size(); ++band) {
        double top = edges[band], bottom = edges[band + 1];
        // Every cover starts and ends on an edge, so one that meets the
        // band spans all of it.
        spans.clear();
        for (const CanvasRect& cover : clipped)
            if (cover.y <= top && cover.y + cover.height >= bottom)
                spans.push_back({cover.x, cover.x + cover.width});
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
        double x = bounds.x;
        for (const Span& span : spans) {
            if (span.from > x) uncovered.push_back({x, top, span.from - x, bottom - top});
            // The maximum matters for nested covers: after 0–100, a span of 20–50 must not pull x
            // back.
            x = std::max(x, span.to);
        }
        if (x < bounds.x + bounds.width)
            uncovered.push_back({x, top, bounds.x + bounds.width - x, bottom - top});
    }
    return uncovered;
}

} // namespace morvex
