#include "canvas/SubviewPlaces.h"

#include "canvas/CanvasViewport.h"
#include "tests/canvas/CanvasFakes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

namespace morvex::test {
namespace {

// Against a plain list of frames changed the same way: through moves within
// a cell and across many, frames too wide for the grid, frames far out and
// of no finite size, and removals, every child whose frame meets an area is
// found, and none twice.
TEST(SubviewPlacesTest, FindsEveryChildAPlainWalkWouldFind) {
    std::vector<FakeStillView> views(40);
    SubviewPlaces places;
    std::map<CanvasSubview*, CanvasRect> frames;
    std::mt19937 random(64);
    auto coordinate = [&] { return static_cast<double>(random() % 4000) - 2000; };
    auto anyFrame = [&]() -> CanvasRect {
        switch (random() % 8) {
        case 0:
            return {coordinate(), coordinate(), 5000, 3000};
        case 1:
            return {1e300, -1e300, 10, 10};
        case 2:
            return {coordinate(), coordinate(), 0, 0};
        default:
            return {coordinate(), coordinate(), static_cast<double>(random() % 600),
                    static_cast<double>(random() % 300)};
        }
    };
    std::vector<CanvasSubview*> found;
    for (int step = 0; step < 4000; ++step) {
        CanvasSubview* view = &views[random() % views.size()];
        if (random() % 5 == 0) {
            places.remove(view);
            frames.erase(view);
        } else {
            CanvasRect frame = anyFrame();
            places.place(view, frame);
            frames[view] = frame;
        }
        ASSERT_EQ(places.size(), frames.size());
        CanvasRect area = step % 50 == 0 ? CanvasRect{-1e6, -1e6, 2e6, 2e6} : anyFrame();
        places.near(area, found);
        std::vector<CanvasSubview*> sorted = found;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "at step " << step;
        for (const auto& [child, frame] : frames) {
            if (!intersects(frame, area)) continue;
            ASSERT_TRUE(std::binary_search(sorted.begin(), sorted.end(), child)) << "at step " << step;
        }
        for (auto* child : sorted)
            ASSERT_TRUE(frames.contains(child)) << "at step " << step;
    }
}

} // namespace
} // namespace morvex::test
