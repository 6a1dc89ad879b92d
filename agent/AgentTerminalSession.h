#pragma once

#include "agent/AgentTerminal.h"
#include "platform/ObserverList.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The interactive login shell of one tab, run in the agent's project folder
// inside a terminal the agent panel shows. After the shell exits its terminal
// stays, with its last output, until the session is ended or started anew.
// Main thread only.
class AgentTerminalSession {
  public:
    using MakeTerminal = std::function<std::unique_ptr<AgentTerminal>()>;

    static constexpr std::string_view kPreferredShell = "/bin/zsh";

    // How every session without a maker of its own makes its terminal: the
    // desktop's emulator, installed once by the application at start. Until
    // then a session starts nothing.
    static void setDefaultTerminalMaker(MakeTerminal make);

    explicit AgentTerminalSession(MakeTerminal make = nullptr);
    // Ends a shell still running.
    ~AgentTerminalSession();
    AgentTerminalSession(const AgentTerminalSession&) = delete;
    AgentTerminalSession& operator=(const AgentTerminalSession&) = delete;

    // The terminal of the running or last run shell; null before the first
    // start and after an end.
    AgentTerminal* view() const { return m_view.get(); }
    [[nodiscard]] ObserverList<>::Subscription observeView(std::function<void()> observer) {
        return m_viewChanged.add(std::move(observer));
    }

    // Opens a shell in `directory` unless a terminal exists, running or not.
    void start(const std::string& directory);
    // Stops the shell and forgets its terminal.
    void end();

    // The script the shell runs: enter the folder, taken literally, or exit;
    // then become a login shell.
    static std::string command(std::string_view directory, std::string_view shell = kPreferredShell);
    // zsh where this computer has it, else the user's login shell, else sh.
    static std::string chooseShell(bool preferredShellPresent, const std::optional<std::string>& loginShell);
    // What the terminal runs for `directory`: the shell as a login shell
    // that is interactive and runs the script, with the process environment
    // whose PATH is the agent's executable search list, so that the
    // providers' programs a person signs in with are found as the agent
    // finds them.
    static AgentTerminalLaunch launch(std::string_view directory, std::string_view shell,
                                      Environment environment, const std::vector<std::string>& searchList);

  private:
    MakeTerminal m_make;
    std::unique_ptr<AgentTerminal> m_view;
    ObserverList<> m_viewChanged;
};

} // namespace morvex
