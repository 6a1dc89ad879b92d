#pragma once

#include "platform/Defaults.h"
#include "platform/Error.h"

#include <filesystem>
#include <string>
#include <vector>

namespace morvex {

// Which start commands Morvex may run for a Storybook folder. A document
// carries its start command from machine to machine, so a command that came
// with a document could be anything its author wrote. Morvex runs a command
// only when it is the one discovered in the folder on this machine (which runs
// the project's own "storybook" script through its package manager), or one
// the user confirmed on this machine for that folder.
class StartCommandTrust {
  public:
    static constexpr const char* kDefaultsKey = "Morvex.confirmedStartCommands";

    explicit StartCommandTrust(Defaults& defaults) : m_defaults(defaults) {}

    bool isTrusted(const std::vector<std::string>& command,
                   const std::filesystem::path& storybookFolder) const;
    // Records the user's confirmation of `command` for the folder.
    Result<void> confirm(const std::vector<std::string>& command,
                         const std::filesystem::path& storybookFolder);

  private:
    Defaults& m_defaults;
};

} // namespace morvex
