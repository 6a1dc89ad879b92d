/*
 * Shifts between Unix time, as the system clock gives it, and the 2001-based seconds that `Date`
 * keeps.
 */
#include "platform/Date.h"

#include <chrono>

namespace morvex {

Date Date::now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return fromUnixSeconds(std::chrono::duration<double>(since).count());
}

Date Date::fromUnixSeconds(double seconds) {
    // 978307210 becomes 10; instants before the reference date are negative.
    return Date{seconds - kReferenceDateUnixSeconds};
}

double Date::unixSeconds() const {
    return secondsSinceReferenceDate + kReferenceDateUnixSeconds;
}

} // namespace morvex
