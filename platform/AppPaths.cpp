/*
 * Resolves each base folder from its environment variable when that holds an absolute path, else
 * from a fixed sub-path of the home folder, which itself falls back to the user's account entry
 * and finally to "/".
 */
#include "platform/AppPaths.h"

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace morvex {

namespace {

// A relative value is as good as unset: it would name a different folder from
// every working directory.
std::optional<std::filesystem::path> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

std::filesystem::path accountHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no size, so 16384 bytes serve instead; pw_dir points
    // into this buffer.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an account entry gives 0 with `found` null, so both are checked.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

std::filesystem::path xdgFolder(const char* variable, const char* fallbackUnderHome) {
    if (auto value = absoluteVariable(variable)) return *value;
    return AppPaths::home() / fallbackUnderHome;
}

} // namespace

std::filesystem::path AppPaths::home() {
    if (auto value = absoluteVariable("HOME")) return *value;
    return accountHome();
}

std::filesystem::path AppPaths::applicationSupport() {
    return xdgFolder("XDG_DATA_HOME", ".local/share") / "Morvex";
}

std::filesystem::path AppPaths::caches() {
    return xdgFolder("XDG_CACHE_HOME", ".cache");
}

std::filesystem::path AppPaths::configuration() {
    return xdgFolder("XDG_CONFIG_HOME", ".config") / "Morvex";
}

} // namespace morvex
