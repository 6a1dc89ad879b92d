#pragma once

#include <filesystem>

namespace morvex {

// Where Morvex keeps its files, following the XDG base directories. Every call
// reads the environment afresh, so a process (or a test) that moves HOME or an
// XDG folder sees the move at once. Nothing here creates a folder.
struct AppPaths {
    // $HOME when it is absolute, else the home folder of the user's account.
    static std::filesystem::path home();
    // $XDG_DATA_HOME/Morvex, by default ~/.local/share/Morvex.
    static std::filesystem::path applicationSupport();
    // $XDG_CACHE_HOME, by default ~/.cache; callers add their own sub-path.
    static std::filesystem::path caches();
    // $XDG_CONFIG_HOME/Morvex, by default ~/.config/Morvex.
    static std::filesystem::path configuration();
};

} // namespace morvex
