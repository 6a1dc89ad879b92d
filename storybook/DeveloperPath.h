#pragma once

#include "platform/ProcessRunner.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The PATH of every child process that runs developer tools, and the search
// for executables on it. A desktop application inherits a minimal PATH, while
// git, node and the package managers often live in a Node.js version
// manager's folders or in the user's own: the PATH is built from those
// folders, the login shell's PATH, the application's PATH and a fixed list.
// Stateless; safe on any thread.
struct DeveloperPath {
    // The login shell may wait on its start-up files; past this it counts as
    // having no PATH of its own.
    static constexpr std::chrono::milliseconds kLoginShellTimeout{5000};

    // Linuxbrew's folders of installed formulae, where "node" and "node@N" live.
    static std::vector<std::filesystem::path> homebrewRoots(const std::filesystem::path& home);

    // The Node.js bin folders that hold an executable "node", each once, in
    // search order: Linuxbrew, nvm, fnm, fnm's current, asdf, Volta.
    static std::vector<std::string> discoveredNodeBinDirectories();
    static std::vector<std::string>
    discoveredNodeBinDirectories(const std::filesystem::path& home,
                                 const std::vector<std::filesystem::path>& homebrew);

    // The standard folders appended after everything discovered.
    static std::vector<std::string> fixedDirectories(const std::filesystem::path& home);

    // Joins PATH texts with ":", each folder once at its first place; missing
    // or empty texts and empty pieces add nothing.
    static std::string compose(const std::vector<std::optional<std::string>>& sources);

    // The full PATH given the login shell's answer: discovered Node.js
    // folders, the login shell's PATH, the application's PATH, the fixed folders.
    static std::string resolved(const std::optional<std::string>& loginShellPath);
    // Asks the login shell (bounded by kLoginShellTimeout) and runs `done`
    // with the full PATH on the calling thread's main context.
    static void resolve(std::function<void(std::string)> done);
    // The same, blocking: for worker threads.
    static std::string resolvedBlocking();

    // The shell whose PATH is asked: $SHELL; else zsh where it is installed;
    // else the account's shell; else /bin/sh.
    static std::string loginShell(const std::optional<std::string>& shellVariable, bool zshInstalled,
                                  const std::optional<std::string>& accountShell);
    static std::string loginShell();
    static ProcessRequest loginShellPathRequest(const std::string& shell);
    // The PATH in a login shell's answer, or none when it failed, timed out or was empty.
    static std::optional<std::string> loginShellPath(const Result<ProcessOutput>& answer);

    // The absolute path of the executable `name` stands for, or none. A name
    // with "/" but no leading "/" is taken inside `base` when one is given
    // and then never searched on the PATH.
    static std::optional<std::string> resolveExecutable(std::string_view name, std::string_view path,
                                                        const std::optional<std::filesystem::path>& base);

    static bool isExecutableFile(const std::filesystem::path& path);
};

} // namespace morvex
