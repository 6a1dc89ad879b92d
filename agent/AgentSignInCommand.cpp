/*
 * Builds one shell line from the provider's program and its login arguments; the arguments are
 * joined unquoted, so each must read literally in a shell.
 */
#include "agent/AgentSignInCommand.h"

#include "agent/AgentConversation.h"
#include "agent/ShellQuoting.h"

namespace morvex {

std::string agentSignInCommand(AgentProvider provider, const std::vector<std::string>& searchList) {
    const std::string program(providerProgram(provider));
    auto found = AgentConversation::resolve(program, searchList);
    std::string command = found ? shellQuoted(*found) : program;
    for (const auto& argument : loginArguments(provider))
        command += " " + argument;
    return command;
}

} // namespace morvex
