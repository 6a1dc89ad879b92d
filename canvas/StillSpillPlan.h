#pragma once

#include "document/CanvasGeometry.h"
#include "platform/Uuid.h"

#include <cstddef>
#include <vector>

namespace morvex {

// One still as the budget sees it.
struct StillSpillCandidate {
    Uuid id;
    // Where its item lies on screen, in view coordinates.
    CanvasRect screenRect;
    // What its picture holds in memory now; 0 while it has none there.
    std::size_t pixelBytes = 0;
    // Live, selected, playing or held by a capture: its picture stays in memory.
    bool kept = false;
    // Its picture waits on disk, not in memory.
    bool spilled = false;
    // What that picture will hold once back in memory.
    std::size_t spilledBytes = 0;
};

// What to do so that the stills of a canvas hold no more than their budget.
// Over it, pictures of stills off screen move to disk, farthest first, until
// the total is well below the budget, so that one new picture does not start
// another move at once. A picture on disk comes back as soon as its still
// shows (or its item is kept live), and ahead of that, once its item is near
// the viewport, while there is room under that mark: so pictures come back
// before they are needed, and near ones do not go back and forth.
struct StillSpillPlan {
    std::vector<Uuid> spill;
    std::vector<Uuid> restore;

    // How far around the viewport pictures come back ahead of being seen,
    // as a share of its width and height on each side.
    static constexpr double kNearMargin = 0.5;
    // The total a plan brings the stills down to: seven eighths of the budget.
    static std::size_t lowWater(std::size_t budgetBytes) { return budgetBytes / 8 * 7; }

    static StillSpillPlan make(const std::vector<StillSpillCandidate>& stills, const CanvasRect& viewport,
                               std::size_t budgetBytes);
    // The viewport grown by the near margin.
    static CanvasRect nearZone(const CanvasRect& viewport);
};

} // namespace morvex
