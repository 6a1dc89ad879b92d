/*
 * Makes one pass over the items, scoring each candidate by the distance between its centre and the
 * starting frame's, and keeps the lowest score.
 */
#include "canvas/AdjacentFrame.h"

#include "document/CanvasNodeAccessors.h"

#include <cmath>

namespace morvex {

std::optional<CanvasNode> adjacentFrame(const std::vector<CanvasNode>& items,
                                        const std::map<Uuid, CanvasRect>& frames, const Uuid& from,
                                        bool right) {
    auto start = frames.find(from);
    if (start == frames.end()) return std::nullopt;
    auto midX = [](const CanvasRect& r) { return r.x + r.width * 0.5; };
    auto midY = [](const CanvasRect& r) { return r.y + r.height * 0.5; };
    double direction = right ? 1 : -1;
    std::optional<CanvasNode> best;
    double bestScore = 0;
    for (const auto& item : items) {
        if (item.id == from || !isFrame(item)) continue;
        auto frame = frames.find(item.id);
        if (frame == frames.end()) continue;
        double dx = midX(frame->second) - midX(start->second);
        // Multiplying by the direction lets one test serve both sides; a frame with the same
        // centre x is dropped either way.
        if (dx * direction <= 0) continue;
        // A frame 300 across and 50 down scores 500 and loses to a level one 450 away.
        double score = std::abs(dx) + 4 * std::abs(midY(frame->second) - midY(start->second));
        if (!best || score < bestScore) {
            best = item;
            bestScore = score;
        }
    }
    return best;
}

} // namespace morvex
