/*
 * Builds the PATH handed to developer tools and finds executables on a PATH. The login shell is
 * run to print its PATH, loginShellPath() reduces the answer to an optional text, and resolved()
 * merges that with the Node.js folders found on disk, the application's PATH and the fixed list.
 * Order decides precedence: compose() keeps a folder's first place and resolveExecutable() takes
 * the first match. A shell that fails costs only its own source, so a PATH still results. Nothing
 * is cached, so each resolution scans the folders and asks the shell again.
 */
#include "storybook/DeveloperPath.h"

#include "platform/AppPaths.h"
#include "storybook/TextTrim.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace morvex {

namespace fs = std::filesystem;

namespace {

// Visible entry names of a folder in listing order; a folder that cannot be
// listed has none.
std::vector<std::string> entryNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator iterator(folder, error);
    // The error_code forms report failure instead of throwing. If listing breaks off midway, the
    // names read so far are still returned.
    for (; !error && iterator != fs::directory_iterator(); iterator.increment(error)) {
        std::string name = iterator->path().filename().string();
        if (!name.empty() && name[0] != '.') names.push_back(std::move(name));
    }
    return names;
}

// Version folders sorted by name, highest text first: plain character order,
// not version order, so "v9.11.2" comes before "v22.1.0".
void appendVersionFolders(std::vector<std::string>& candidates, const fs::path& root,
                          const fs::path& suffix) {
    auto names = entryNames(root);
    std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a > b; });
    for (const auto& name : names)
        candidates.push_back((root / name / suffix).string());
}

std::vector<std::string> splitPath(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Each round moves start past the next colon, and the last one moves it past the end. "/a::/b"
    // gives "/a" at 0, nothing at 3 and "/b" at 4, then start is 7 and the loop ends. Dropping
    // empty pieces matters because an empty PATH entry means the current directory.
    while (start <= text.size()) {
        auto end = text.find(':', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string joined(const std::vector<std::string>& folders) {
    std::string text;
    for (const auto& folder : folders) {
        if (!text.empty()) text += ':';
        text += folder;
    }
    return text;
}

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to empty text counts as unset, so loginShell() moves on to its next choice.
    // The value is copied because a later change to the environment may invalidate the pointer.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> accountShell() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with a null `found` means the account has no entry, so both are tested.
    // pw_shell points into `buffer` and has to be copied before returning. Only an absolute path
    // is accepted.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_shell &&
        found->pw_shell[0] == '/')
        return std::string(found->pw_shell);
    return std::nullopt;
}

} // namespace

std::vector<fs::path> DeveloperPath::homebrewRoots(const fs::path& home) {
    return {"/home/linuxbrew/.linuxbrew/opt", home / ".linuxbrew/opt"};
}

std::vector<std::string> DeveloperPath::discoveredNodeBinDirectories() {
    auto home = AppPaths::home();
    return discoveredNodeBinDirectories(home, homebrewRoots(home));
}

std::vector<std::string> DeveloperPath::discoveredNodeBinDirectories(const fs::path& home,
                                                                     const std::vector<fs::path>& homebrew) {
    std::vector<std::string> candidates;
    for (const auto& root : homebrew) {
        auto names = entryNames(root);
        // Keeps "node" and "node@22" but drops names such as "node-build".
        std::erase_if(names,
                      [](const std::string& name) { return name != "node" && !name.starts_with("node@"); });
        // Ascending here, unlike the version folders: the plain "node" sorts before every
        // "node@N", so the unversioned formula is found first.
        std::sort(names.begin(), names.end());
        for (const auto& name : names)
            candidates.push_back((root / name / "bin").string());
    }
    appendVersionFolders(candidates, home / ".nvm/versions/node", "bin");
    // fnm keeps its versions under ~/.fnm on older installs and under the XDG
    // data folder on Linux.
    appendVersionFolders(candidates, home / ".fnm/node-versions", "installation/bin");
    appendVersionFolders(candidates, home / ".local/share/fnm/node-versions", "installation/bin");
    candidates.push_back((home / ".local/share/fnm/current/bin").string());
    candidates.push_back((home / ".asdf/shims").string());
    candidates.push_back((home / ".volta/bin").string());

    std::vector<std::string> kept;
    std::set<std::string> seen;
    // Candidates are compared as text, so two different paths that link to the same folder both
    // stay. The file test drops version managers that are not installed and shim folders without a
    // node.
    for (const auto& candidate : candidates) {
        if (seen.contains(candidate)) continue;
        if (!isExecutableFile(fs::path(candidate) / "node")) continue;
        seen.insert(candidate);
        kept.push_back(candidate);
    }
    return kept;
}

std::vector<std::string> DeveloperPath::fixedDirectories(const fs::path& home) {
    return {
        "/home/linuxbrew/.linuxbrew/bin",
        "/home/linuxbrew/.linuxbrew/sbin",
        "/usr/local/bin",
        (home / ".local/bin").string(),
        (home / ".nvm/current/bin").string(),
        "/usr/bin",
        "/bin",
        "/usr/sbin",
        "/sbin",
    };
}

std::string DeveloperPath::compose(const std::vector<std::optional<std::string>>& sources) {
    std::vector<std::string> folders;
    std::set<std::string> seen;
    for (const auto& source : sources) {
        if (!source) continue;
        // insert() reports whether the folder is new, so {"/a:/b", none, "/b:/c"} becomes
        // "/a:/b:/c". "/a" and "/a/" are different texts and both stay.
        for (auto& piece : splitPath(*source))
            if (seen.insert(piece).second) folders.push_back(std::move(piece));
    }
    return joined(folders);
}

std::string DeveloperPath::resolved(const std::optional<std::string>& loginShellPath) {
    auto home = AppPaths::home();
    // Discovered Node.js folders lead, so their node wins over one in "/usr/bin". With none
    // discovered, the joined text is empty and adds nothing.
    return compose({joined(discoveredNodeBinDirectories(home, homebrewRoots(home))), loginShellPath,
                    variable("PATH"), joined(fixedDirectories(home))});
}

void DeveloperPath::resolve(std::function<void(std::string)> done) {
    // The shell is chosen on the calling thread before the process starts. The folder scan in
    // resolved() waits until the answer arrives and runs inside the callback.
    ProcessRunner::run(
        loginShellPathRequest(loginShell()),
        [done = std::move(done)](Result<ProcessOutput> answer) { done(resolved(loginShellPath(answer))); });
}

std::string DeveloperPath::resolvedBlocking() {
    return resolved(loginShellPath(ProcessRunner::runBlocking(loginShellPathRequest(loginShell()))));
}

// Takes its facts as arguments and reads no system state; the overload below gathers them.
std::string DeveloperPath::loginShell(const std::optional<std::string>& shellVariable, bool zshInstalled,
                                      const std::optional<std::string>& accountShell) {
    if (shellVariable && !shellVariable->empty()) return *shellVariable;
    if (zshInstalled) return "/bin/zsh";
    if (accountShell && !accountShell->empty()) return *accountShell;
    return "/bin/sh";
}

std::string DeveloperPath::loginShell() {
    return loginShell(variable("SHELL"), isExecutableFile("/bin/zsh"), accountShell());
}

ProcessRequest DeveloperPath::loginShellPathRequest(const std::string& shell) {
    ProcessRequest request;
    request.executable = shell;
    // "-l" makes the shell read its login start-up files, where users often extend PATH. The inner
    // quotes keep folders with spaces from being split into words.
    request.arguments = {"-l", "-c", "echo -n \"$PATH\""};
    request.timeout = kLoginShellTimeout;
    return request;
}

std::optional<std::string> DeveloperPath::loginShellPath(const Result<ProcessOutput>& answer) {
    if (!answer || !answer->succeeded()) return std::nullopt;
    // Output of nothing but whitespace trims to empty and counts as no answer.
    auto path = std::string(trimmedWhitespace(answer->standardOutput));
    if (path.empty()) return std::nullopt;
    return path;
}

std::optional<std::string> DeveloperPath::resolveExecutable(std::string_view name, std::string_view path,
                                                            const std::optional<fs::path>& base) {
    if (name.empty()) return std::nullopt;
    // With base "/p", "bin/../x" becomes "/p/x"; the path is normalised as text, without following
    // links. Without a base, such a name goes on to the PATH search, where each folder is put in
    // front of it.
    if (name.find('/') != std::string_view::npos && name.front() != '/' && base) {
        auto candidate = (*base / fs::path(name)).lexically_normal();
        if (isExecutableFile(candidate)) return candidate.string();
        return std::nullopt;
    }
    if (name.front() == '/') {
        if (isExecutableFile(fs::path(name))) return std::string(name);
        return std::nullopt;
    }
    // The first executable match in PATH order wins. splitPath() yields no empty folder, so a
    // candidate is never "/" plus the name by accident.
    for (const auto& folder : splitPath(path)) {
        std::string candidate = folder + "/" + std::string(name);
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

bool DeveloperPath::isExecutableFile(const fs::path& path) {
    struct stat info {};
    // A directory can pass the X_OK test, so the regular-file check has to come first. stat
    // follows links, so a link to an executable counts.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return access(path.c_str(), X_OK) == 0;
}

} // namespace morvex
