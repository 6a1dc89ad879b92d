/*
 * Reads the configuration, user and session records from JSON and writes a session back. Each
 * reader leaves at the first field that fails, so no half-filled record gets out. toJson writes
 * the absolute expiry, so a stored session reads back without use of the current time.
 */
#include "cloud/account/CloudRecords.h"

#include "platform/JsonFields.h"

namespace morvex {

using nlohmann::json;

Result<CloudConfiguration> cloudConfigurationFromJson(const json& value) {
    auto fields = TRY(JsonFields::of(value, ""));
    CloudConfiguration configuration;
    configuration.supabaseURL = TRY(fields.string("supabaseURL"));
    configuration.anonKey = TRY(fields.string("anonKey"));
    return configuration;
}

Result<CloudUser> cloudUserFromJson(const json& value) {
    auto fields = TRY(JsonFields::of(value, ""));
    CloudUser user;
    user.id = TRY(fields.uuid("id"));
    user.email = TRY(fields.optionalString("email"));
    return user;
}

Result<CloudSession> cloudSessionFromJson(const json& value, double nowUnixSeconds) {
    auto fields = TRY(JsonFields::of(value, ""));
    CloudSession session;
    session.access_token = TRY(fields.string("access_token"));
    session.refresh_token = TRY(fields.string("refresh_token"));
    if (auto expiresAt = TRY(fields.optionalNumber("expires_at"))) {
        session.expires_at = *expiresAt;
    } else {
        // With a current time of 1000 and an "expires_in" of 3600, the expiry is 4600.
        session.expires_at = nowUnixSeconds + TRY(fields.number("expires_in"));
    }
    return session;
}

json toJson(const CloudSession& session) {
    return {{"access_token", session.access_token},
            {"expires_at", session.expires_at},
            {"refresh_token", session.refresh_token}};
}

} // namespace morvex
