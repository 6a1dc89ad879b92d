/*
 * Scores frames by the share of the viewport they cover, tracking in one pass the best score and
 * the current frame's own, which the closing comparison weighs.
 */
#include "canvas/DominantFramePolicy.h"

#include "canvas/CanvasRenderingPolicy.h"

#include <cmath>

namespace morvex {

std::optional<Uuid> DominantFramePolicy::winner(const std::vector<Frame>& frames, const CanvasRect& viewport,
                                                const std::optional<Uuid>& current) {
    double viewportArea = viewport.width * viewport.height;
    if (!std::isfinite(viewportArea) || viewportArea <= 0) return std::nullopt;
    double centreX = viewport.x + viewport.width / 2, centreY = viewport.y + viewport.height / 2;

    std::optional<Uuid> best;
    double bestScore = 0;
    std::optional<double> currentScore;
    for (const auto& frame : frames) {
        double coverage = sharedArea(frame.rect, viewport) / viewportArea;
        if (coverage < 0.25) continue;
        bool holdsCentre = centreX >= frame.rect.x && centreX < frame.rect.x + frame.rect.width &&
                           centreY >= frame.rect.y && centreY < frame.rect.y + frame.rect.height;
        double score = coverage * (holdsCentre ? 1.25 : 1.0);
        if (!best || score > bestScore) {
            best = frame.id;
            bestScore = score;
        }
        if (current && frame.id == *current && !currentScore) currentScore = score;
    }
    if (!best) return std::nullopt;
    // A current frame covering 0.5 and holding the centre scores 0.625, so a rival needs more than
    // 0.75 to replace it. One that fell under a quarter has no score and loses at once.
    if (currentScore && bestScore <= *currentScore * 1.2) return current;
    return best;
}

} // namespace morvex
