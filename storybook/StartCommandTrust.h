#pragma once

#include "platform/Defaults.h"
#include "platform/Error.h"

#include <filesystem>
#include <string>
#include <vector>

namespace morvex {

// Which start commands Morvex may run for a Storybook folder: only those the
// person confirmed on this computer for that folder. A document carries its
// start command from machine to machine, and a project opened here for the
// first time may be anyone's code, so even the command discovered in the
// folder's own package file runs nothing until it is confirmed.
class StartCommandTrust {
  public:
    static constexpr const char* kDefaultsKey = "Morvex.confirmedStartCommands";

    explicit StartCommandTrust(Defaults& defaults) : m_defaults(defaults) {}

    bool isTrusted(const std::vector<std::string>& command,
                   const std::filesystem::path& storybookFolder) const;
    // Records the person's confirmation of `command` for the folder.
    Result<void> confirm(const std::vector<std::string>& command,
                         const std::filesystem::path& storybookFolder);

  private:
    Defaults& m_defaults;
};

} // namespace morvex
