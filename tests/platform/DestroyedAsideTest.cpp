#include "platform/DestroyedAside.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using namespace morvex;

namespace {

// Tells on which thread it died.
struct Witness {
    std::shared_ptr<std::promise<std::thread::id>> death;
    explicit Witness(std::shared_ptr<std::promise<std::thread::id>> told) : death(std::move(told)) {}
    Witness(Witness&& other) noexcept = default;
    ~Witness() {
        if (death) death->set_value(std::this_thread::get_id());
    }
};

// A value handed over dies soon, and not on the caller's thread; a shared
// one dies there only with its last holder.
TEST(DestroyedAsideTest, WhatIsHandedOverDiesOnAnotherThreadOnceNobodyHoldsIt) {
    auto told = std::make_shared<std::promise<std::thread::id>>();
    auto died = told->get_future();
    std::vector<Witness> page;
    page.emplace_back(told);
    destroyAside(std::move(page));
    ASSERT_EQ(died.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(died.get(), std::this_thread::get_id());

    auto sharedTold = std::make_shared<std::promise<std::thread::id>>();
    auto sharedDied = sharedTold->get_future();
    auto shared = std::make_shared<const Witness>(sharedTold);
    auto stillHeld = shared;
    destroyAside(std::move(shared));
    EXPECT_EQ(sharedDied.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    stillHeld.reset();
    ASSERT_EQ(sharedDied.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_EQ(sharedDied.get(), std::this_thread::get_id());
}

} // namespace
