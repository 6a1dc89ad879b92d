#pragma once

#include "platform/MainQueue.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace morvex {

// Tells its owner, once per burst of changes, that something changed inside
// the folders (or files) it watches; never what or where, since the owner
// reads again what it cares about. A folder is watched with every folder
// below it, including folders made later; links are not followed.
//
// Events arrive through the main context of the thread that called start();
// the owner's callback runs on `queue` once `debounce` has passed without a
// further event. Main thread only.
class WorkspaceFileWatcher {
  public:
    WorkspaceFileWatcher(MainQueue& queue, std::chrono::milliseconds debounce);
    // Stops watching.
    ~WorkspaceFileWatcher();
    WorkspaceFileWatcher(const WorkspaceFileWatcher&) = delete;
    WorkspaceFileWatcher& operator=(const WorkspaceFileWatcher&) = delete;

    // Replaces any earlier watch. Only the paths that exist now are watched;
    // one made later needs another start(). With none left, nothing is kept.
    void start(const std::vector<std::filesystem::path>& paths, std::function<void()> onChange);
    // Forgets the callback and drops a notification not yet delivered. Safe
    // when nothing is watched.
    void stop();

    // The paths given to the running watch that existed when it started.
    const std::vector<std::filesystem::path>& watchedPaths() const { return m_watchedPaths; }
    // How many folders and files carry a monitor now, below the watched paths included.
    std::size_t monitorCount() const;

  private:
    struct Monitors;

    MainQueue& m_queue;
    std::chrono::milliseconds m_debounce;
    std::vector<std::filesystem::path> m_watchedPaths;
    // None while nothing is watched.
    std::unique_ptr<Monitors> m_monitors;
};

} // namespace morvex
