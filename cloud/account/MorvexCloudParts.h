#pragma once

// What the files of MorvexCloud share and nobody else sees.

#include "cloud/account/MorvexCloud.h"
#include "platform/HttpClient.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace morvex {

// The waiting browser sign-in: made afresh for every attempt, never stored.
struct MorvexCloud::Attempt {
    HandBackKey key;
    // 32 random bytes in base64url: ties the callback to this attempt.
    std::string state;
    std::chrono::steady_clock::time_point started;
};

// A hand-back running after its callback arrived. It is current while
// MorvexCloud::m_callbackTask points at it; a cancelled one is simply no
// longer current, and its pending steps do nothing.
struct MorvexCloud::HandBack {
    Attempt attempt;
    std::vector<std::pair<std::string, std::optional<std::string>>> items;
    Uuid generation;
    std::optional<CloudSession> previousSession;
};

// The one token renewal in flight and every request waiting for it.
struct MorvexCloud::Renewal {
    Uuid generation;
    std::vector<std::function<void(const Result<CloudSession>&)>> waiters;
};

namespace cloudparts {

// The text with every leading and trailing "/" removed.
inline std::string trimSlashes(std::string_view text) {
    while (!text.empty() && text.front() == '/')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return std::string(text);
}

// `base` (an origin or service address) with `path` appended after exactly one "/".
inline std::string appendPath(std::string_view base, std::string_view path) {
    while (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    return std::string(base) + "/" + std::string(path);
}

// The longest answer taken from the cloud: a file of the largest size that
// can be saved (10,000,000 bytes of snapshot) twice over, room for the
// service spacing out the JSON it stores and for the file's other columns.
inline constexpr std::uint64_t kReplyBytes = 20'000'000;

// A transport failure as a person reads it: an answer past kReplyBytes says
// so and what survives; anything else passes unchanged.
inline Error cloudTransportError(Error error) {
    if (error.code != kHttpTooLarge) return error;
    return cloudError("The cloud sent more than Morvex accepts in one answer (20 MB). Nothing was opened "
                      "or changed, and your work here is kept.");
}

inline constexpr auto kSignInLifetime = std::chrono::seconds(600);
inline constexpr double kRenewalMargin = 60;
inline constexpr auto kRequestTimeout = std::chrono::milliseconds(60'000);

extern const std::string kSignInExpiredMessage;
extern const std::string kSignInNeededMessage;
extern const std::string kSessionExpiredMessage;

} // namespace cloudparts

} // namespace morvex
