/*
 * Checks which changes of the shared activation state reach an observer, and for how long.
 */
#include "platform/ApplicationActivation.h"

#include <gtest/gtest.h>

using namespace morvex;

TEST(ApplicationActivation, ObserversHearOnlyBecomingActiveAndLeaveWithTheirSubscription) {
    auto& activity = ApplicationActivation::shared();
    activity.setActive(false);
    int heard = 0;
    {
        auto subscription = activity.observeBecomeActive([&] { ++heard; });
        activity.setActive(true);
        activity.setActive(true);
        activity.setActive(false);
        activity.setActive(true);
        // Two changes from inactive to active count; the repeated true and the false do not.
        EXPECT_EQ(heard, 2);
        EXPECT_TRUE(activity.isActive());
    }
    activity.setActive(false);
    activity.setActive(true);
    EXPECT_EQ(heard, 2);
}
