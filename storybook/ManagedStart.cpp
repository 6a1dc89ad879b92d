/*
 * Turns a start command, a configuration folder and a Storybook address into the argument list of
 * a server launch, and joins command words into readable text. Both functions work from their
 * parameters alone.
 */
#include "storybook/ManagedStart.h"

#include "storybook/StorybookAddress.h"

#include <algorithm>

namespace morvex {

std::vector<std::string> managedStartArguments(const std::vector<std::string>& startCommand,
                                               const std::filesystem::path& configFolder,
                                               std::string_view storybookURL) {
    std::vector<std::string> arguments;
    // The first word is the program and is left out; an empty or one-word command contributes
    // nothing here.
    if (startCommand.size() > 1) arguments.assign(startCommand.begin() + 1, startCommand.end());
    // {"npm", "run", "storybook"} gives "run storybook --" before the options below. A "--"
    // already present is not repeated, since the options are appended behind it anyway.
    if (!startCommand.empty() && startCommand.front() == "npm" && !arguments.empty() &&
        arguments.front() == "run" && std::find(arguments.begin(), arguments.end(), "--") == arguments.end())
        arguments.push_back("--");
    arguments.push_back("--config-dir");
    arguments.push_back(configFolder.string());
    for (const char* argument : {"--exact-port", "--ci", "--no-open"})
        arguments.push_back(argument);
    // An address that does not parse adds neither option; one that is not local can still add its
    // port.
    if (auto address = StorybookAddress::parse(storybookURL)) {
        if (address->isLocal()) {
            arguments.push_back("--host");
            arguments.push_back(address->host);
        }
        if (address->port) {
            arguments.push_back("--port");
            arguments.push_back(std::to_string(*address->port));
        }
    }
    return arguments;
}

std::string commandText(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

} // namespace morvex
