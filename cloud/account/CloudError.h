#pragma once

#include "platform/Error.h"

#include <string>
#include <string_view>

namespace morvex {

// Failures of the cloud account (and of the workspace code that reports in the
// same way) carry one complete sentence a panel shows as it stands.
inline constexpr std::string_view kCloudErrorCode = "cloud";
// A sign-in or renewal that was overtaken: a cancel, a sign-out, an origin
// change. Views never show it.
inline constexpr std::string_view kCloudCancelledCode = "cloud.cancelled";

inline Error cloudError(std::string message) {
    return Error{std::move(message), std::string(kCloudErrorCode)};
}

inline std::unexpected<Error> failCloud(std::string message) {
    return std::unexpected<Error>(cloudError(std::move(message)));
}

inline Error cancellationError() {
    return Error{"The operation was cancelled.", std::string(kCloudCancelledCode)};
}

inline bool isCancellation(const Error& error) {
    return error.code == kCloudCancelledCode;
}

} // namespace morvex
