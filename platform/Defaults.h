#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace morvex {

// The user's settings: one JSON object in one file, keys kept exactly as
// given. Every change is written at once and atomically. Before each use the
// file is read again if it changed on disk, so two processes lose at most the
// change one of them makes between the other's read and write.
//
// A file that cannot be read or parsed counts as empty and is left alone until
// the first change, which first moves it aside to "<file>.corrupt".
//
// For the main thread only.
class Defaults {
  public:
    // Settings kept in `file`, whose folder is made on the first change.
    explicit Defaults(std::filesystem::path file);
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // The application's settings in AppPaths::configuration()/defaults.json.
    // One of the few process-wide registries. It looks up its file on every
    // use, so it follows HOME and XDG_CONFIG_HOME when they move.
    static Defaults& shared();

    std::optional<nlohmann::json> value(const std::string& key) const;
    // The value when it is a string.
    std::optional<std::string> string(const std::string& key) const;
    Result<void> set(const std::string& key, nlohmann::json value);
    // Removing a key that is not there changes nothing and writes nothing.
    Result<void> remove(const std::string& key);

    std::filesystem::path file() const;

  private:
    Defaults() = default;

    // Identifies one version of the file, so a replaced file is told apart
    // even when its size and time stamp match.
    struct FileStamp {
        bool exists = false;
        unsigned long device = 0;
        unsigned long inode = 0;
        long long size = 0;
        long long modifiedNanoseconds = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stamp(const std::filesystem::path& file);

    void loadIfChanged() const;
    Result<void> store(const nlohmann::json& values);

    std::optional<std::filesystem::path> m_fixedFile;
    mutable std::filesystem::path m_loadedFile;
    mutable std::optional<FileStamp> m_loadedStamp;
    mutable nlohmann::json m_values = nlohmann::json::object();
    mutable bool m_damaged = false;
};

} // namespace morvex
