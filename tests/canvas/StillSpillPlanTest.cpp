/*
 * Runs a table of stills through the plan that decides which pictures leave memory for disk and
 * which are read back. Each case gives the stills, a byte budget and the two expected lists, and
 * the order within the lists counts too.
 */
#include "canvas/StillSpillPlan.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

const CanvasRect kViewport{0, 0, 1000, 600};
// The near zone reaches 500 points beyond each side and 300 above and below.
const Uuid kShown = Uuid::random(), kNear = Uuid::random(), kFar = Uuid::random(), kFarther = Uuid::random(),
           kKept = Uuid::random();

// With y fixed at 0 inside the viewport, x alone sets the distance: 100 is on screen, 1100 is in
// the near zone and 3000 is beyond it.
StillSpillCandidate inMemory(const Uuid& id, double x, std::size_t bytes, bool kept = false) {
    return {.id = id, .screenRect = {x, 0, 100, 100}, .pixelBytes = bytes, .kept = kept};
}

// The size goes into spilledBytes and pixelBytes is left unset, since the picture takes no memory
// until it is restored.
StillSpillCandidate onDisk(const Uuid& id, double x, std::size_t bytes, bool kept = false) {
    return {.id = id, .screenRect = {x, 0, 100, 100}, .kept = kept, .spilled = true, .spilledBytes = bytes};
}

TEST(StillSpillPlanTest, MovesOffScreenPicturesOutFarthestFirstAndBringsThemBackAhead) {
    struct Case {
        const char* name;
        std::vector<StillSpillCandidate> stills;
        std::size_t budget;
        std::vector<Uuid> spill;
        std::vector<Uuid> restore;
    };
    // With a budget of 128 the mark is seven eighths, 112. Four pictures of 40 make 160: dropping
    // the farthest leaves 120, still above the mark, and the next leaves 80, so the near one
    // stays. Coming back, 20 + 40 + 40 = 100 fits, but 90 + 40 = 130 does not.
    const Case cases[] = {
        {"within the budget nothing moves",
         {inMemory(kShown, 100, 60), inMemory(kFar, 3000, 60)},
         120,
         {},
         {}},
        {"one byte over: the off-screen one goes",
         {inMemory(kShown, 100, 60), inMemory(kFar, 3000, 61)},
         120,
         {kFar},
         {}},
        {"farthest first, down to seven eighths, near ones last",
         {inMemory(kNear, 1200, 40), inMemory(kFarther, 9000, 40), inMemory(kFar, 3000, 40),
          inMemory(kShown, 100, 40)},
         128,
         {kFarther, kFar},
         {}},
        {"shown and kept pictures never move, however far over",
         {inMemory(kShown, 100, 500), inMemory(kKept, 9000, 500, true)},
         100,
         {},
         {}},
        {"on disk, a shown or kept one comes back whatever the total",
         {inMemory(kFar, 3000, 500), onDisk(kShown, 100, 50), onDisk(kKept, 9000, 50, true)},
         100,
         {kFar},
         {kShown, kKept}},
        {"a near one comes back ahead while there is room, the nearest first",
         {inMemory(kShown, 100, 20), onDisk(kFar, 1450, 40), onDisk(kNear, 1100, 40),
          onDisk(kFarther, 9000, 40)},
         128,
         {},
         {kNear, kFar}},
        {"but not past the mark", {inMemory(kShown, 100, 90), onDisk(kNear, 1100, 40)}, 128, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = StillSpillPlan::make(c.stills, kViewport, c.budget);
        EXPECT_EQ(plan.spill, c.spill);
        EXPECT_EQ(plan.restore, c.restore);
    }
}

} // namespace
} // namespace morvex
