#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Tells whether two preview addresses reach the same server: same scheme,
// same host (every loopback spelling counts as one) and same port, explicit
// or the scheme's default. Path, query and fragment play no part.
struct PreviewServerAddress {
    // False when either text has no origin (no http or https scheme, no host).
    static bool matches(std::string_view first, std::string_view second);

  private:
    static std::optional<std::string> origin(std::string_view address);
};

} // namespace morvex
