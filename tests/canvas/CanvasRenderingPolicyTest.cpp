/*
 * Checks three choices about how the canvas is drawn, with tables of named cases: which frames are
 * chosen within a pixel budget, which frame wins the viewport, and which renderer is preferred.
 * Ids are random and made afresh in a test, so the expected results refer to positions in `id`. A
 * loop hands each row to the function under test and puts the row's name in the trace of a
 * failure, so a new rule is covered by adding a row.
 */
#include "canvas/CanvasRenderingPolicy.h"

#include "canvas/DominantFramePolicy.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

using Detail = CanvasRenderingPolicy::HTMLDetail;

const CanvasRect kViewport{0, 0, 1000, 800};

// Ids named by position, so a case reads as "the first and the third".
std::vector<Uuid> ids(std::size_t count) {
    std::vector<Uuid> made;
    for (std::size_t i = 0; i < count; ++i)
        made.push_back(Uuid::random());
    return made;
}

TEST(CanvasRenderingPolicyTest, HTMLDetailBudget) {
    auto id = ids(5);
    // Visible areas: 400×400, 300×300, 200×200, 100×100 and 100×100 points.
    auto visible = [&](std::size_t i, double side, double pixels) {
        // The frames start 10 points apart and overlap, yet lie wholly inside the viewport, so a
        // visible area is simply side × side: frame 2 covers x 20 to 220 and has 40,000 square
        // points.
        return Detail{id[i], {double(i) * 10, 0, side, side}, pixels};
    };
    // It starts at x 2000, past the viewport's right edge at 1000, so its visible area is zero
    // while its 10 pixels fit the budgets used here.
    Detail outside{id[4], {2000, 0, 100, 100}, 10};
    struct Case {
        const char* name;
        std::vector<Detail> details;
        double budget;
        bool pressure;
        std::set<Uuid> chosen;
    };
    // With a budget of 42e6, frame 0 takes 30e6 and leaves 12e6, so frame 1 at 30e6 is skipped and
    // frame 2 at 10e6 still fits. Only the largest visible frame may break the budget; one outside
    // the viewport must fit, and is refused under pressure even with 1e12 to spend.
    const Case cases[] = {
        {"nothing to choose from", {}, 42e6, false, {}},
        {"a frame over budget is passed over for a smaller one",
         {visible(0, 400, 30e6), visible(1, 300, 30e6), visible(2, 200, 10e6)},
         42e6,
         false,
         {id[0], id[2]}},
        {"the largest visible frame is taken even alone over budget",
         {visible(0, 400, 200e6)},
         42e6,
         false,
         {id[0]}},
        {"a frame outside the viewport only while it fits", {outside}, 42e6, false, {id[4]}},
        {"a frame outside the viewport over budget is not taken",
         {Detail{id[4], outside.screenRect, 200e6}},
         42e6,
         false,
         {}},
        {"at most four, the largest first",
         {visible(3, 100, 1), visible(0, 400, 1), visible(1, 300, 1), visible(2, 200, 1), outside},
         42e6,
         false,
         {id[0], id[1], id[2], id[3]}},
        {"equal areas keep the given order",
         {visible(0, 100, 1), visible(1, 100, 1), visible(2, 100, 1), visible(3, 100, 1),
          Detail{id[4], {500, 0, 100, 100}, 1}},
         42e6,
         false,
         {id[0], id[1], id[2], id[3]}},
        {"under pressure only the largest", {visible(1, 300, 1), visible(0, 400, 1)}, 42e6, true, {id[0]}},
        {"under pressure nothing without a visible frame", {outside}, 1e12, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CanvasRenderingPolicy::budgetedHTMLDetails(c.details, kViewport, c.budget, c.pressure),
                  c.chosen);
    }
}

TEST(CanvasRenderingPolicyTest, SharedEdgesHaveNoArea) {
    // The rectangles meet at x = 10 but share no width, which gives exactly 0. In the next line
    // they share 5 to 10 on both axes, so 5 × 5 = 25.
    EXPECT_EQ(sharedArea({0, 0, 10, 10}, {10, 0, 10, 10}), 0);
    EXPECT_EQ(sharedArea({0, 0, 10, 10}, {5, 5, 10, 10}), 25);
}

TEST(DominantFramePolicyTest, Winner) {
    auto id = ids(3);
    // The viewport is 1000 × 800; a quarter of it is 200,000 square points.
    const CanvasRect offCentre{0, 0, 400, 500};       // 0.25, away from the centre
    const CanvasRect justUnder{0, 0, 400, 499.96};    // 0.2499
    const CanvasRect fortyAway{0, 0, 1000, 320};      // 0.40 away from the centre: 0.40
    const CanvasRect fortyFiveAway{0, 0, 1000, 360};  // 0.45 away from the centre: 0.45
    // 0.45 / 0.40 = 1.125 stays under the factor of 1.2 a rival needs, whereas the centred frame's
    // 0.50 / 0.40 = 1.25 passes it. It spans y 240 to 560 and so holds the centre at y 400.
    const CanvasRect fortyCentred{0, 240, 1000, 320}; // 0.40 holding the centre: 0.50
    struct Case {
        const char* name;
        std::vector<DominantFramePolicy::Frame> frames;
        CanvasRect viewport;
        // The frame that won before; it is favoured only while it is among the frames and still
        // covers a quarter of the viewport.
        std::optional<Uuid> current;
        std::optional<Uuid> winner;
    };
    const Case cases[] = {
        {"no frames", {}, kViewport, std::nullopt, std::nullopt},
        {"exactly a quarter qualifies", {{id[0], offCentre}}, kViewport, std::nullopt, id[0]},
        {"just under a quarter does not", {{id[0], justUnder}}, kViewport, std::nullopt, std::nullopt},
        {"a viewport without area", {{id[0], offCentre}}, {0, 0, 0, 800}, std::nullopt, std::nullopt},
        {"a rival within 1.2 times keeps the current one",
         {{id[0], fortyAway}, {id[1], fortyFiveAway}},
         kViewport,
         id[0],
         id[0]},
        {"a rival holding the centre takes over",
         {{id[0], fortyAway}, {id[1], fortyCentred}},
         kViewport,
         id[0],
         id[1]},
        {"a current one below a quarter is replaced at once",
         {{id[0], justUnder}, {id[1], offCentre}},
         kViewport,
         id[0],
         id[1]},
        {"equal scores: the earlier one",
         {{id[1], fortyAway}, {id[0], fortyAway}},
         kViewport,
         std::nullopt,
         id[1]},
        {"a current id among no frames", {{id[1], fortyAway}}, kViewport, id[2], id[1]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DominantFramePolicy::winner(c.frames, c.viewport, c.current), c.winner);
    }
}

// Software GL draws with cairo; a GPU, or the person's own choice, keeps GTK's.
TEST(PreferredRendererTest, CairoWhereTheOnlyGLIsSoftwareUnlessOneWasChosen) {
    struct Case {
        const char* name;
        // Null means not set for both strings. A choice that was made beats the other two inputs,
        // a request for software beats having a GPU, and the GPU decides what remains.
        const char* chosen;
        const char* alwaysSoftware;
        bool hasGPURenderNode;
        std::optional<std::string> renderer;
    };
    const Case cases[] = {
        {"a GPU", nullptr, nullptr, true, std::nullopt},
        {"no GPU", nullptr, nullptr, false, "cairo"},
        {"software asked for", nullptr, "1", true, "cairo"},
        {"software turned off", nullptr, "0", true, std::nullopt},
        {"the person's choice", "gl", "1", false, std::nullopt},
        {"an empty choice is none", "", nullptr, false, "cairo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preferredRenderer(c.chosen, c.alwaysSoftware, c.hasGPURenderNode), c.renderer);
    }
}

} // namespace
} // namespace morvex::test
