#pragma once

#include <string>
#include <string_view>

namespace morvex {

// The alert shown when design previews need Morvex's own Storybook but the
// running one was started elsewhere: only its owner can stop it.
struct DesignPreviewSetupAlert {
    static constexpr std::string_view kMessage = "Design previews need Morvex’s local setup";
    static constexpr std::string_view kInformative =
        "This Storybook server was started externally. Ask its owner to stop it first, then reconnect from "
        "Morvex. Morvex will use its own local preview configuration without editing your project’s "
        "Storybook config.";
    // In order; the first copies `instructions` as plain text.
    static constexpr std::string_view kCopyButton = "Copy instructions for agent";
    static constexpr std::string_view kCancelButton = "Cancel";

    // What an agent needs to set the previews up through this computer's endpoint.
    std::string instructions;
};

} // namespace morvex
