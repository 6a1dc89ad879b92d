/*
 * Runs one login shell in a terminal that a maker function supplies, either the session's own or
 * the shared default. Starting creates the terminal, tells the observers, then picks a shell and
 * launches it with a script that enters the folder. The terminal object outlives its shell, so a
 * new shell needs end() before the next start().
 */
#include "agent/AgentTerminalSession.h"

#include "agent/AgentConversation.h"
#include "agent/ShellQuoting.h"

#include <pwd.h>
#include <unistd.h>

namespace morvex {

namespace {

AgentTerminalSession::MakeTerminal& defaultTerminalMaker() {
    // A local static is built on first use, so the maker can be set at any point of program start.
    static AgentTerminalSession::MakeTerminal make;
    return make;
}

// A shell path is written bare where that reads the same, so the usual
// script stays the plain "exec /bin/zsh -l".
std::string terminalShellWord(std::string_view path) {
    for (char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '.' || c == '_' || c == '-';
        if (!plain) return shellQuoted(path);
    }
    return std::string(path);
}

std::optional<std::string> userLoginShell() {
    // The password entry lives in storage that later lookups may overwrite, so the shell's path is
    // copied out at once. An empty field falls through to SHELL.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_shell && *entry->pw_shell)
        return std::string(entry->pw_shell);
    if (const char* shell = getenv("SHELL"); shell && *shell) return std::string(shell);
    return std::nullopt;
}

} // namespace

void AgentTerminalSession::setDefaultTerminalMaker(MakeTerminal make) {
    defaultTerminalMaker() = std::move(make);
}

AgentTerminalSession::AgentTerminalSession(MakeTerminal make) : m_make(std::move(make)) {}

AgentTerminalSession::~AgentTerminalSession() {
    // Observers are dropped first, so none is called while the session is being destroyed.
    m_viewChanged.clear();
    if (m_view && m_view->isRunning()) m_view->terminate();
}

void AgentTerminalSession::start(const std::string& directory) {
    // A terminal whose shell has exited also counts, which keeps its last output on view.
    if (m_view) return;
    const auto& make = m_make ? m_make : defaultTerminalMaker();
    if (!make) return;
    auto terminal = make();
    if (!terminal) return;
    m_view = std::move(terminal);
    // The view is stored before this call, so an observer asking view() already gets the new
    // terminal, though its shell has not started yet.
    m_viewChanged.notify();
    const auto shell = chooseShell(access(kPreferredShell.data(), X_OK) == 0, userLoginShell());
    m_view->start(launch(directory, shell, currentEnvironment(),
                         AgentConversation::executablePaths(currentEnvironment())));
}

void AgentTerminalSession::end() {
    if (!m_view) return;
    if (m_view->isRunning()) m_view->terminate();
    // Reset comes before the notification, so observers find view() null.
    m_view.reset();
    m_viewChanged.notify();
}

std::string AgentTerminalSession::command(std::string_view directory, std::string_view shell) {
    // The exec replaces the script's shell with the login shell, so no outer shell is left waiting
    // and leaving the login shell ends the terminal's process.
    return "cd " + shellQuoted(directory) + " || exit; exec " + terminalShellWord(shell) + " -l";
}

std::string AgentTerminalSession::chooseShell(bool preferredShellPresent,
                                              const std::optional<std::string>& loginShell) {
    if (preferredShellPresent) return std::string(kPreferredShell);
    // Only an absolute path is accepted; a bare name such as "zsh" gives /bin/sh.
    if (loginShell && loginShell->starts_with('/')) return *loginShell;
    return "/bin/sh";
}

AgentTerminalLaunch AgentTerminalSession::launch(std::string_view directory, std::string_view shell,
                                                 Environment environment,
                                                 const std::vector<std::string>& searchList) {
    std::string path;
    for (const auto& folder : searchList)
        path += (path.empty() ? "" : ":") + folder;
    // Folders "/a" and "/b" give "/a:/b". An empty list leaves the PATH of the given environment
    // as it was.
    if (!path.empty()) environment["PATH"] = path;
    return AgentTerminalLaunch{
        .executable = std::string(shell),
        .arguments = {"-lic", command(directory, shell)},
        .environment = std::move(environment),
    };
}

} // namespace morvex
