#include "platform/SecretStore.h"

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
