/*
 * Drives a copy mark with a ManualMainQueue, so its two-second expiry is checked without real
 * waiting. The tests mark a key, advance the queue by chosen steps and read the key or the
 * onChange count.
 */
#include "share/CopyMark.h"

#include "platform/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using std::chrono::milliseconds;

TEST(CopyMarkTest, EachCopyExpiresTwoSecondsAfterItWasMade) {
    ManualMainQueue queue;
    CopyMark mark(queue);
    int changes = 0;
    mark.onChange = [&] { ++changes; };

    // The same key again does not extend the first copy's mark.
    mark.mark("file");
    queue.advance(milliseconds(1000));
    mark.mark("file");
    queue.advance(milliseconds(999));
    EXPECT_TRUE(mark.shows("file"));
    queue.advance(milliseconds(1));
    EXPECT_EQ(mark.key(), std::nullopt);
    // One change is the first mark and one its expiry at 2000 ms; the repeat at 1000 ms adds none.
    EXPECT_EQ(changes, 2);
    queue.advance(milliseconds(2000));
    EXPECT_EQ(changes, 2);
}

TEST(CopyMarkTest, AnOlderCopyNeverClearsANewerKey) {
    ManualMainQueue queue;
    CopyMark mark(queue);
    mark.mark("file");
    queue.advance(milliseconds(1500));
    mark.mark("invite");
    // 1500 + 500 ms is the older key's deadline; the newer key runs until 1500 + 2000 = 3500 ms.
    queue.advance(milliseconds(500));
    EXPECT_TRUE(mark.shows("invite"));
    queue.advance(milliseconds(1499));
    EXPECT_TRUE(mark.shows("invite"));
    queue.advance(milliseconds(1));
    EXPECT_EQ(mark.key(), std::nullopt);
}

TEST(CopyMarkTest, ClearingForgetsAtOnceAndALaterExpiryChangesNothing) {
    ManualMainQueue queue;
    CopyMark mark(queue);
    mark.mark("file");
    mark.clear();
    EXPECT_EQ(mark.key(), std::nullopt);
    int changes = 0;
    mark.onChange = [&] { ++changes; };
    queue.advance(milliseconds(2000));
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace morvex
