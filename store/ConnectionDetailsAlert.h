#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace morvex {

// The alert with a tab's connection status and the error or server output
// behind it, shown read-only with a button that copies a report for an agent.
struct ConnectionDetailsAlert {
    // In order; the second runs `copyForAgent`.
    static constexpr std::string_view kCloseButton = "Close";
    static constexpr std::string_view kCopyButton = "Copy for agent";

    // The status label.
    std::string title;
    std::string informative;
    std::string details;
    std::function<void()> copyForAgent;
};

} // namespace morvex
