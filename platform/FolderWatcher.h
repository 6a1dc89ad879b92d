#pragma once

#include "platform/MainQueue.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace morvex {

// Tells its owner, once per burst, that an entry directly inside one folder
// changed (made, written, moved, removed); never which, since the owner
// reads again what it cares about. Folders below it are not watched.
//
// Events arrive through the main context of the thread that called start();
// the callback runs on `queue` once `debounce` has passed without a further
// event. Main thread only.
class FolderWatcher {
  public:
    FolderWatcher(MainQueue& queue, std::chrono::milliseconds debounce);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Replaces any earlier watch. False when the folder cannot be watched
    // (it does not exist, or the system refuses a monitor); nothing is then
    // watched.
    bool start(const std::filesystem::path& folder, std::function<void()> onChange);
    // Forgets the callback and drops a notification not yet delivered.
    void stop();
    // The folder being watched, or none.
    const std::optional<std::filesystem::path>& folder() const { return m_folder; }

  private:
    struct Monitor;

    MainQueue& m_queue;
    std::chrono::milliseconds m_debounce;
    std::optional<std::filesystem::path> m_folder;
    std::unique_ptr<Monitor> m_monitor;
};

} // namespace morvex
