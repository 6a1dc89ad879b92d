#pragma once

#include <compare>

namespace morvex {

// An instant, kept as seconds since 2001-01-01 00:00:00 UTC: the form stored
// documents and peers exchange, so no conversion is lost on a round trip.
struct Date {
    double secondsSinceReferenceDate = 0;

    static Date now();
    static Date fromUnixSeconds(double seconds);
    double unixSeconds() const;

    friend auto operator<=>(const Date&, const Date&) = default;
};

// 2001-01-01T00:00:00Z in seconds since the Unix epoch.
inline constexpr double kReferenceDateUnixSeconds = 978307200.0;

} // namespace morvex
