/*
 * Builds the ordered list of folders in which command-line tools are looked for, and finds a tool
 * by name in such a list. executablePaths puts the folders of PATH first, then common per-user and
 * system folders, and the adapters' own folder last. resolve returns the first match, so the order
 * of the list decides which of several installed copies is used.
 */
#include "agent/AgentConversation.h"
#include "platform/AppPaths.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace morvex {

namespace {

// "v20.11.1" as (20, 11, 1); names that are no version sort last.
std::vector<long> versionNumbers(const std::string& name) {
    std::vector<long> numbers;
    std::string digits;
    // The added dot ends the last number; without it "v20.11.1" would give only (20, 11).
    for (char c : name + ".") {
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (!digits.empty()) {
            // Nine digits fit even a 32-bit long, so std::stol cannot throw on a folder name with
            // a longer number.
            numbers.push_back(std::stol(digits.substr(0, 9)));
            digits.clear();
        }
    }
    return numbers;
}

// The bin folders of the Node.js versions nvm installed, newest first.
std::vector<std::string> nvmFolders(const std::filesystem::path& home) {
    std::vector<std::filesystem::path> versions;
    std::error_code error;
    // With an error code, a missing nvm folder gives an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(home / ".nvm/versions/node", error))
        versions.push_back(entry.path());
    std::sort(versions.begin(), versions.end(), [](const auto& a, const auto& b) {
        // Compared as numbers, v20 comes before v9; as text it would be the other way round.
        return versionNumbers(a.filename().string()) > versionNumbers(b.filename().string());
    });
    std::vector<std::string> folders;
    for (const auto& version : versions)
        folders.push_back((version / "bin").string());
    return folders;
}

} // namespace

std::vector<std::string> AgentConversation::executablePaths(const Environment& environment) {
    std::vector<std::string> folders;
    if (auto path = environment.find("PATH"); path != environment.end()) {
        std::string_view rest = path->second;
        // Keeps absolute folders only: "/a::b:/c" gives "/a" and "/c", since the empty piece and
        // "b" would depend on the current directory.
        while (!rest.empty()) {
            auto colon = rest.find(':');
            auto piece = rest.substr(0, colon);
            if (piece.starts_with('/')) folders.emplace_back(piece);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    std::filesystem::path home = AppPaths::home();
    if (auto variable = environment.find("HOME");
        variable != environment.end() && variable->second.starts_with('/'))
        home = variable->second;

    folders.push_back((home / ".local/bin").string());
    folders.push_back((home / ".npm-global/bin").string());
    for (auto& folder : nvmFolders(home))
        folders.push_back(std::move(folder));
    folders.push_back((home / ".volta/bin").string());
    folders.push_back("/home/linuxbrew/.linuxbrew/bin");
    folders.push_back("/usr/local/bin");
    folders.push_back("/usr/bin");
    folders.push_back("/bin");
    folders.push_back((adapterDirectory() / "node_modules/.bin").string());
    return folders;
}

std::optional<std::string> AgentConversation::resolve(std::string_view name,
                                                      const std::vector<std::string>& folders) {
    for (const auto& folder : folders) {
        std::string candidate = folder + "/" + std::string(name);
        // stat follows symbolic links, so a link to a program counts. The regular-file test is
        // needed because access with X_OK also succeeds for folders that can be entered.
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

std::filesystem::path AgentConversation::adapterDirectory() {
    return AppPaths::applicationSupport() / "AgentAdapters";
}

std::filesystem::path AgentConversation::defaultHistoryDirectory() {
    return adapterDirectory().parent_path() / "AgentThreads";
}

} // namespace morvex
