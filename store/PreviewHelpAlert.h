#pragma once

#include <string>
#include <string_view>

namespace morvex {

// The alert that helps restore a failed preview: a fixed explanation and a
// prompt for a coding agent, shown read-only with a button that copies it.
struct PreviewHelpAlert {
    static constexpr std::string_view kMessage = "Restore this preview";
    static constexpr std::string_view kInformative =
        "A component may be missing, renamed, or incompatible in this checkout. Switch back when ready, or "
        "copy "
        "this context to your agent. Morvex will retry automatically.";
    // In order; the first copies the prompt as plain text.
    static constexpr std::string_view kCopyButton = "Copy for agent";
    static constexpr std::string_view kCloseButton = "Close";

    std::string prompt;
};

} // namespace morvex
