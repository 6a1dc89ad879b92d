#pragma once

#include "platform/Error.h"
#include "platform/Uuid.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace morvex {

// What the product's web origin hands out at "auth/desktop/config": where the
// cloud service is and its public API key. Kept in memory only.
struct CloudConfiguration {
    std::string supabaseURL;
    std::string anonKey;
};

// The signed-in account as the service describes it.
struct CloudUser {
    Uuid id;
    std::optional<std::string> email;

    friend bool operator==(const CloudUser&, const CloudUser&) = default;
};

// The tokens of a signed-in user. Field names are the service's own.
struct CloudSession {
    std::string access_token;
    std::string refresh_token;
    // Seconds since 1970-01-01 UTC; fractions allowed.
    double expires_at = 0;

    friend bool operator==(const CloudSession&, const CloudSession&) = default;
};

// Unknown keys are ignored; a missing or mistyped required key fails.
Result<CloudConfiguration> cloudConfigurationFromJson(const nlohmann::json& value);
Result<CloudUser> cloudUserFromJson(const nlohmann::json& value);

// A reply that carries only a lifetime ("expires_in") gets its absolute expiry
// here, once, from `nowUnixSeconds`; "expires_at", when present and not null,
// wins and "expires_in" is then not read at all.
Result<CloudSession> cloudSessionFromJson(const nlohmann::json& value, double nowUnixSeconds);
// Always "access_token", "expires_at", "refresh_token"; never "expires_in".
nlohmann::json toJson(const CloudSession& session);

} // namespace morvex
