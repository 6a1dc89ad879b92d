#include "cloud/account/CloudRecords.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using nlohmann::json;

TEST(CloudRecords, SessionTakesExpiresAtOrElseTheLifetimeFromNow) {
    const double now = 1'800'000'000.5;
    struct Case {
        const char* name;
        json reply;
        std::optional<double> expiresAt;
    };
    const Case cases[] = {
        {"lifetime only", {{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 3600}}, now + 3600},
        {"fractional lifetime",
         {{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 0.5}},
         now + 0.5},
        {"both",
         {{"access_token", "a"}, {"refresh_token", "r"}, {"expires_at", 5.5}, {"expires_in", 3600}},
         5.5},
        {"expires_at wins over a broken lifetime",
         {{"access_token", "a"}, {"refresh_token", "r"}, {"expires_at", 7}, {"expires_in", "soon"}},
         7},
        {"null expires_at",
         {{"access_token", "a"}, {"refresh_token", "r"}, {"expires_at", nullptr}, {"expires_in", 60}},
         now + 60},
        {"neither", {{"access_token", "a"}, {"refresh_token", "r"}}, std::nullopt},
        {"text expiry", {{"access_token", "a"}, {"refresh_token", "r"}, {"expires_at", "1"}}, std::nullopt},
        {"no refresh token", {{"access_token", "a"}, {"expires_at", 1}}, std::nullopt},
        {"numeric token", {{"access_token", 1}, {"refresh_token", "r"}, {"expires_at", 1}}, std::nullopt},
        {"not an object", json::array(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = cloudSessionFromJson(c.reply, now);
        ASSERT_EQ(session.has_value(), c.expiresAt.has_value());
        if (session) {
            EXPECT_EQ(session->expires_at, *c.expiresAt);
        }
    }
    auto written = toJson(cloudSessionFromJson(cases[0].reply, now).value());
    EXPECT_FALSE(written.contains("expires_in"));
    EXPECT_EQ(written["expires_at"], now + 3600);
}

TEST(CloudRecords, UserAndConfigurationIgnoreUnknownKeysAndNeedTheirOwn) {
    auto user = cloudUserFromJson({{"id", "3f2504e0-4f89-11d3-9a0c-0305e82c3301"}, {"role", "x"}});
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id.toString(), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    EXPECT_EQ(user->email, std::nullopt);
    EXPECT_EQ(cloudUserFromJson({{"id", "3f2504e0-4f89-11d3-9a0c-0305e82c3301"}, {"email", "a@b.c"}})->email,
              "a@b.c");
    EXPECT_FALSE(cloudUserFromJson({{"email", "a@b.c"}}));
    EXPECT_FALSE(cloudUserFromJson({{"id", "not-a-uuid"}}));

    EXPECT_TRUE(
        cloudConfigurationFromJson({{"supabaseURL", "https://x.supabase.co"}, {"anonKey", "k"}, {"v", 2}}));
    EXPECT_FALSE(cloudConfigurationFromJson({{"supabaseURL", "https://x.supabase.co"}}));
    EXPECT_FALSE(cloudConfigurationFromJson({{"supabaseURL", 1}, {"anonKey", "k"}}));
}

} // namespace
} // namespace morvex
