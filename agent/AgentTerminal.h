#pragma once

#include "agent/ChildProcess.h"

#include <string>
#include <vector>

namespace morvex {

// What a terminal emulator is asked to run in its pseudo-terminal.
struct AgentTerminalLaunch {
    std::string executable;
    // The program's own arguments, without its name.
    std::vector<std::string> arguments;
    Environment environment;

    bool operator==(const AgentTerminalLaunch&) const = default;
};

// A terminal emulator over a pseudo-terminal, as the agent's terminal session
// needs it. The desktop's emulator widget implements it above this layer.
class AgentTerminal {
  public:
    virtual ~AgentTerminal() = default;

    virtual void start(const AgentTerminalLaunch& launch) = 0;
    // True from start until the process has ended.
    virtual bool isRunning() const = 0;
    virtual void terminate() = 0;
};

} // namespace morvex
