/*
 * Tests how views are put in stacking order when only some of them have a rank. Ranked views are
 * sorted among the slots they already hold, while unranked ones stay where they are; no result
 * means the order already fits. The last test covers the rank a view stores together with the
 * ranking it came from.
 */
#include "canvas/CanvasStacking.h"

#include "tests/canvas/CanvasFakes.h"

#include <gtest/gtest.h>
#include <unordered_map>

namespace morvex::test {
namespace {

struct Scene {
    PlainSubview a, b, c, d, overlay, panel;
};

TEST(CanvasStackingTest, Cases) {
    Scene s;
    using Order = std::vector<CanvasSubview*>;
    using Ranks = std::unordered_map<const CanvasSubview*, std::size_t>;
    struct Case {
        const char* name;
        Order before;
        Ranks ranks;
        std::optional<Order> after;
    };
    // In the second case the ranked views hold slots 0, 2 and 3 and are sorted into those same
    // slots. In the third two views share rank 1, so the one that came first stays first.
    const Case cases[] = {
        {"already in order, overlays interleaved",
         {&s.a, &s.overlay, &s.b, &s.c, &s.panel},
         {{&s.a, 0}, {&s.b, 1}, {&s.c, 2}},
         std::nullopt},
        {"brought to front: only item slots change",
         {&s.a, &s.overlay, &s.b, &s.c, &s.panel},
         {{&s.a, 2}, {&s.b, 0}, {&s.c, 1}},
         Order{&s.b, &s.overlay, &s.c, &s.a, &s.panel}},
        {"a frame and a still of one item keep their order",
         {&s.d, &s.a, &s.b, &s.panel},
         {{&s.d, 1}, {&s.a, 1}, {&s.b, 0}},
         Order{&s.b, &s.d, &s.a, &s.panel}},
        {"no ranked views", {&s.overlay, &s.panel}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rankOf = [&](const CanvasSubview& view) -> std::optional<std::size_t> {
            auto rank = c.ranks.find(&view);
            if (rank == c.ranks.end()) return std::nullopt;
            return rank->second;
        };
        EXPECT_EQ(restackedSubviews(c.before, rankOf), c.after);
    }
}

TEST(CanvasStackingTest, AViewHasAPlaceOnlyInTheRankingThatGaveIt) {
    PlainSubview view;
    EXPECT_EQ(view.stackingRank(0), std::nullopt) << "a view never ranked";
    // The first argument names the ranking, the second the place in it, so asking with another
    // ranking finds nothing.
    view.setStackingRank(1, 7);
    EXPECT_EQ(view.stackingRank(1), 7u);
    EXPECT_EQ(view.stackingRank(2), std::nullopt) << "a later ranking left it out";
}

} // namespace
} // namespace morvex::test
