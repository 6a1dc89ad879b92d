#include "canvas/SubviewOrder.h"

#include "tests/canvas/CanvasFakes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace morvex::test {
namespace {

// The order against a plain list changed the same way: after every change
// the children, their membership and each one's nearest widget above agree,
// through moves, removals, whole reorderings and long runs of children put
// into the same gap, which use up its room and move their neighbours' keys.
TEST(SubviewOrderTest, KeepsTheOrderAPlainListWould) {
    std::vector<FakeStillView> views(48);
    auto isWidget = [&](const CanvasSubview* view) {
        auto at = std::find_if(views.begin(), views.end(), [&](const auto& known) { return &known == view; });
        return (at - views.begin()) % 5 == 0;
    };
    SubviewOrder order;
    std::vector<CanvasSubview*> expected;
    auto expectSame = [&](int step) {
        ASSERT_EQ(order.views(), expected) << "after step " << step;
        for (auto& view : views) {
            auto at = std::find(expected.begin(), expected.end(), &view);
            ASSERT_EQ(order.contains(&view), at != expected.end()) << "after step " << step;
            if (at == expected.end()) continue;
            auto above = std::find_if(std::next(at), expected.end(), isWidget);
            EXPECT_EQ(order.widgetAbove(&view), above == expected.end() ? nullptr : *above)
                << "after step " << step;
        }
    };

    std::mt19937 random(64);
    auto any = [&] { return &views[random() % views.size()]; };
    for (int step = 0; step < 3000; ++step) {
        CanvasSubview* view = any();
        CanvasSubview* other = any();
        switch (random() % 6) {
        case 0:
        case 1: { // below another, or on top when that is no child
            if (view == other) break;
            std::erase(expected, view);
            auto at = std::find(expected.begin(), expected.end(), other);
            expected.insert(at, view);
            order.insertBelow(view, isWidget(view), other);
            break;
        }
        case 2:
        case 3: { // above another, or on top
            if (view == other) break;
            std::erase(expected, view);
            auto at = std::find(expected.begin(), expected.end(), other);
            expected.insert(at == expected.end() ? at : std::next(at), view);
            order.insertAbove(view, isWidget(view), other);
            break;
        }
        case 4:
            EXPECT_EQ(order.erase(view), std::erase(expected, view) > 0);
            break;
        case 5:
            if (random() % 4 == 0) {
                std::shuffle(expected.begin(), expected.end(), random);
                order.assign(expected);
            } else {
                std::vector<CanvasSubview*> leaving{view, other};
                for (auto* gone : leaving)
                    std::erase(expected, gone);
                order.eraseMany(leaving);
            }
            break;
        }
        expectSame(step);
        if (HasFatalFailure()) return;
    }

    // Each put directly above the same child: the gap there halves every time.
    order.clear();
    expected.clear();
    order.pushBack(&views[0], true);
    order.pushBack(&views[1], false);
    expected = {&views[0], &views[1]};
    for (int round = 0; round < 200; ++round) {
        CanvasSubview* view = &views[2 + round % 40];
        std::erase(expected, view);
        expected.insert(expected.begin() + 1, view);
        order.insertAbove(view, isWidget(view), &views[0]);
        expectSame(round);
        if (HasFatalFailure()) return;
    }
}

// A page's stills go in one by one below the panel on top: each moves a
// key or two to make its room, never every other child's.
TEST(SubviewOrderTest, ChildrenPutInBelowTheTopMoveFewKeys) {
    constexpr std::size_t kStills = 20'000;
    std::vector<FakeStillView> views(kStills + 1);
    SubviewOrder order;
    order.pushBack(&views[0], true);
    for (std::size_t index = 1; index <= kStills; ++index)
        order.insertBelow(&views[index], false, &views[0]);
    ASSERT_EQ(order.size(), kStills + 1);
    EXPECT_EQ(order.views().back(), &views[0]);
    EXPECT_EQ(order.views().front(), &views[1]);
    EXPECT_LT(order.keysMoved(), 2 * kStills);
}

} // namespace
} // namespace morvex::test
