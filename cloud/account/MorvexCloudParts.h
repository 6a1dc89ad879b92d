#pragma once

// What the files of MorvexCloud share and nobody else sees.

#include "cloud/account/MorvexCloud.h"

#include <chrono>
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

inline constexpr auto kSignInLifetime = std::chrono::seconds(600);
inline constexpr double kRenewalMargin = 60;
inline constexpr auto kRequestTimeout = std::chrono::milliseconds(60'000);

extern const std::string kSignInExpiredMessage;
extern const std::string kSignInNeededMessage;
extern const std::string kSessionExpiredMessage;

} // namespace cloudparts

} // namespace morvex
