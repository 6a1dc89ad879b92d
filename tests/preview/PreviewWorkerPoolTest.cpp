/*
 * Checks which web views PreviewWorkerPool keeps for reuse and when it lets them go, on a queue
 * whose clock the tests advance by hand.
 */
#include "preview/PreviewWorkerPool.h"

#include "platform/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

class PoolWebView : public PooledWebView {};

class PreviewWorkerPoolTest : public testing::Test {
  protected:
    std::shared_ptr<PooledWebView> webView() { return std::make_shared<PoolWebView>(); }

    ManualMainQueue queue;
    // Built on the queue above, so it must stay declared after it: members are destroyed in
    // reverse order, and the pool goes first.
    PreviewWorkerPool pool{queue};
};

TEST_F(PreviewWorkerPoolTest, KeepsTwoWebViewsOfSuccessfulCapturesAndGivesTheLastBackFirst) {
    auto first = webView(), second = webView(), third = webView();
    pool.release(first, true);
    pool.release(second, true);
    pool.release(third, true);
    EXPECT_EQ(pool.size(), 2u) << "a third return is dropped";
    EXPECT_EQ(pool.take(), second);
    EXPECT_EQ(pool.take(), first);
    EXPECT_EQ(pool.take(), nullptr);
}

TEST_F(PreviewWorkerPoolTest, NeverKeepsTheWebViewOfAFailedCapture) {
    pool.release(webView(), false);
    pool.release(nullptr, true);
    EXPECT_EQ(pool.size(), 0u);
}

TEST_F(PreviewWorkerPoolTest, EmptiesFifteenSecondsAfterTheLastReturn) {
    pool.release(webView(), true);
    queue.advance(std::chrono::seconds(10));
    pool.release(webView(), true);
    // Now 20 seconds after the first return but 10 after the second. A period counted from the
    // first would have ended at 15.
    queue.advance(std::chrono::seconds(10));
    EXPECT_EQ(pool.size(), 2u) << "each return restarts the period";
    queue.advance(std::chrono::seconds(5));
    EXPECT_EQ(pool.size(), 0u);
}

} // namespace
} // namespace morvex::test
