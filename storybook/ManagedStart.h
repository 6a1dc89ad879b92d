#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The arguments that follow the first word of a start command when Morvex
// starts the server itself: the command's own words, "--" for "npm run"
// (whose own options would otherwise swallow Storybook's), the overlay
// configuration, a fixed port, no prompts, no browser, and the address's
// loopback host and port.
std::vector<std::string> managedStartArguments(const std::vector<std::string>& startCommand,
                                               const std::filesystem::path& configFolder,
                                               std::string_view storybookURL);

// The words of a command joined with one blank, as failures name it.
std::string commandText(const std::vector<std::string>& words);

} // namespace morvex
