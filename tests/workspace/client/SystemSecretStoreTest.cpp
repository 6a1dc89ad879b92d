#include "platform/BackgroundSecretStore.h"
#include "platform/GLibMainQueue.h"
#include "platform/SecretStore.h"
#include "tests/support/PolledMainContext.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace morvex {
namespace {

// The desktop's secret service itself. Without one (no session bus, no
// keyring daemon) the test is skipped; with-secret-service.sh provides one.
TEST(SystemSecretStoreTest, WritesReplacesReadsAndRemoves) {
    auto& store = SecretStore::system();
    const std::string service = "app.morvex.Morvex.test";
    const std::string account = "https://w.example:" + std::to_string(::getpid());
    auto before = store.read(service, account);
    if (!before) GTEST_SKIP() << before.error().message;
    EXPECT_EQ(*before, std::nullopt);

    ASSERT_TRUE(store.write(service, account, "first"));
    ASSERT_TRUE(store.write(service, account, "second"));
    EXPECT_EQ(store.read(service, account).value_or(std::nullopt), "second");
    EXPECT_EQ(store.read(service, account + "/").value_or("error"), std::nullopt);

    ASSERT_TRUE(store.remove(service, account));
    EXPECT_EQ(store.read(service, account).value_or("error"), std::nullopt);
    EXPECT_TRUE(store.remove(service, account)) << "removing what is not there succeeds";
}

} // namespace
} // namespace morvex

namespace morvex {
namespace {

// The same service driven from the keyring's worker thread, as the hub and
// the cloud account use it: libsecret runs there on a context of its own.
TEST(SystemSecretStoreTest, AnswersThroughTheWorkerThread) {
    if (!SecretStore::system().read("app.morvex.Morvex.test", "probe")) GTEST_SKIP() << "no secret service";
    GLibMainQueue queue;
    BackgroundSecretStore keyring(queue, SecretStore::system());
    const std::string service = "app.morvex.Morvex.test";
    const std::string account = "https://worker.example:" + std::to_string(::getpid());

    std::optional<Result<void>> written, removed;
    std::optional<Result<std::optional<std::string>>> read, readAfter;
    keyring.write(service, account, "from the worker", [&](Result<void> result) { written = result; });
    keyring.read(service, account, [&](auto result) { read = std::move(result); });
    keyring.remove(service, account, [&](Result<void> result) { removed = result; });
    keyring.read(service, account, [&](auto result) { readAfter = std::move(result); });
    ASSERT_TRUE(test::runMainContextPollingUntil([&] { return readAfter.has_value(); }));

    ASSERT_TRUE(written && *written) << written->error().message;
    EXPECT_EQ(read->value_or(std::nullopt), "from the worker");
    EXPECT_TRUE(removed && *removed);
    EXPECT_EQ(readAfter->value_or("error"), std::nullopt) << "calls run in the order made";
}

} // namespace
} // namespace morvex
