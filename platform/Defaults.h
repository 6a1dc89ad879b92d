#pragma once

#include "platform/Error.h"
#include "platform/SettingsFileUpdate.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace morvex {

class SerialWorker;

// The user's settings: one JSON object in one file, keys kept exactly as
// given. A change shows at once and is written atomically on a worker, so
// the main loop never waits on the disk for it: changes made while a write is
// under way go into the next one, the latest value of a key winning, and
// writes keep the order of the changes. Each write applies its changes to
// what the file holds then, and the file is read again before a use when it
// changed on disk, so two processes keep each other's changes to other keys.
//
// A file that cannot be read or parsed counts as empty and is left alone until
// the first change, which first moves it aside to "<file>.corrupt". A write
// that fails is logged, returned by the next `flush`, and its changes are
// tried again with the next change's write; until then they show here only.
//
// For the main thread only.
class Defaults {
  public:
    // Settings kept in `file`, whose folder is made on the first change.
    explicit Defaults(std::filesystem::path file);
    // The same, written by `writer` in order with whatever else it runs.
    Defaults(std::filesystem::path file, SerialWorker& writer);
    // Waits for the changes made so far to be written.
    ~Defaults();
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // The application's settings in AppPaths::configuration()/defaults.json.
    // One of the few process-wide registries. It looks up its file on every
    // use, so it follows HOME and XDG_CONFIG_HOME when they move.
    static Defaults& shared();

    std::optional<nlohmann::json> value(const std::string& key) const;
    // The value when it is a string.
    std::optional<std::string> string(const std::string& key) const;
    // Fails only for what can never be written (text that is not UTF-8).
    Result<void> set(const std::string& key, nlohmann::json value);
    // Removing a key that is not there changes nothing and writes nothing.
    Result<void> remove(const std::string& key);

    // Waits until every change made so far has been written or has failed;
    // the last failure since the previous flush. For quitting and tests.
    Result<void> flush();

    std::filesystem::path file() const;

  private:
    Defaults();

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

    // Changes to one file not written yet.
    struct Batch {
        std::filesystem::path file;
        SettingsChanges changes;
    };
    // What this process's last write left in the file.
    struct Written {
        std::filesystem::path file;
        FileStamp stamp;
        nlohmann::json values;
    };

    void loadIfChanged() const;
    void adoptUnwrittenChanges(const std::filesystem::path& file) const;
    void queueChange(std::filesystem::path file, const std::string& key, std::optional<nlohmann::json> value);
    void writeQueued();

    std::optional<std::filesystem::path> m_fixedFile;
    mutable std::filesystem::path m_loadedFile;
    mutable std::optional<FileStamp> m_loadedStamp;
    mutable nlohmann::json m_values = nlohmann::json::object();

    // Shared with the writer.
    mutable std::mutex m_mutex;
    std::deque<Batch> m_queued;
    std::deque<Batch> m_writing;
    bool m_writeQueued = false;
    mutable std::optional<Written> m_written;
    std::optional<Error> m_failure;

    SerialWorker* m_writer = nullptr;
    // Last, so it finishes its work before the rest goes.
    std::unique_ptr<SerialWorker> m_ownWriter;
};

} // namespace morvex
