/*
 * Plans which pictures of stills leave memory and which return from disk, moving none itself: the
 * caller gets two lists of ids. One walk over the stills sums the memory in use, restores at once
 * what is visible or kept, and gathers the other candidates with their distance from the viewport.
 * After that the plan either spills, when the total is over budget, or restores near pictures
 * ahead of need, not both.
 */
#include "canvas/StillSpillPlan.h"

#include "canvas/CanvasViewport.h"

#include <algorithm>
#include <utility>

namespace morvex {
namespace {

double squaredDistance(const CanvasRect& a, const CanvasRect& b) {
    double dx = (a.x + a.width / 2) - (b.x + b.width / 2);
    double dy = (a.y + a.height / 2) - (b.y + b.height / 2);
    return dx * dx + dy * dy;
}

} // namespace

CanvasRect StillSpillPlan::nearZone(const CanvasRect& viewport) {
    // The margin is added on both sides: a 1000 by 800 viewport at 0, 0 becomes 2000 by 1600 at
    // -500, -400.
    double dx = viewport.width * kNearMargin, dy = viewport.height * kNearMargin;
    return {viewport.x - dx, viewport.y - dy, viewport.width + 2 * dx, viewport.height + 2 * dy};
}

StillSpillPlan StillSpillPlan::make(const std::vector<StillSpillCandidate>& stills,
                                    const CanvasRect& viewport, std::size_t budgetBytes) {
    StillSpillPlan plan;
    CanvasRect near = nearZone(viewport);
    std::size_t total = 0;
    using ByDistance = std::vector<std::pair<double, const StillSpillCandidate*>>;
    ByDistance offScreen, nearOnDisk;
    for (const auto& still : stills) {
        total += still.pixelBytes;
        bool visible = intersects(still.screenRect, viewport);
        double distance = squaredDistance(still.screenRect, viewport);
        if (still.spilled) {
            if (visible || still.kept)
                plan.restore.push_back(still.id);
            else if (intersects(still.screenRect, near))
                nearOnDisk.emplace_back(distance, &still);
            continue;
        }
        if (!visible && !still.kept && still.pixelBytes > 0) offScreen.emplace_back(distance, &still);
    }
    auto byDistance = [](ByDistance& stills, bool farthestFirst) {
        // A stable sort leaves stills at equal distance in the caller's order, so the same input
        // gives the same plan.
        std::stable_sort(stills.begin(), stills.end(), [farthestFirst](const auto& a, const auto& b) {
            return farthestFirst ? a.first > b.first : a.first < b.first;
        });
    };
    std::size_t target = lowWater(budgetBytes);
    if (total > budgetBytes) {
        byDistance(offScreen, true);
        // With a budget of 800 bytes the target is 700: a total of 850 with off-screen pictures of
        // 100 each goes to 750, then 650, and stops after two.
        for (const auto& [distance, still] : offScreen) {
            if (total <= target) break;
            plan.spill.push_back(still->id);
            total -= still->pixelBytes;
        }
        return plan;
    }
    byDistance(nearOnDisk, false);
    for (const auto& [distance, still] : nearOnDisk) {
        // The first picture that does not fit ends the walk, so a smaller one farther away does
        // not come back before it.
        if (total + still->spilledBytes > target) break;
        plan.restore.push_back(still->id);
        total += still->spilledBytes;
    }
    return plan;
}

} // namespace morvex
