#include "platform/SerialWorker.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace morvex;

namespace {

// What was handed over before the worker goes is all done, in order, on
// one thread that is not the caller's: a write asked for is never lost.
TEST(SerialWorkerTest, RunsEveryPieceInOrderOnItsOwnThreadBeforeItGoes) {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    {
        SerialWorker worker;
        for (int i = 0; i < 50; ++i)
            worker.post([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
    }
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

} // namespace
