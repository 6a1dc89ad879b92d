#include "storybook/WorkspaceFileWatcher.h"

#include "platform/Logger.h"

#include <gio/gio.h>
#include <map>
#include <string>
#include <system_error>
#include <utility>

namespace morvex {

namespace fs = std::filesystem;

namespace {

// Repeated changes of one file are reported at most this often.
constexpr int kEventLatencyMilliseconds = 300;

bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// A folder that is not a link: links are not followed below a watched folder.
bool isRealFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
}

bool isSameOrBelow(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

} // namespace

// One GIO monitor per watched folder (GIO watches only a folder's direct
// entries) and the pending notification. Main thread only.
struct WorkspaceFileWatcher::Monitors {
    MainQueue& queue;
    std::chrono::milliseconds debounce;
    std::function<void()> handler;
    // Destroyed with this object, so its callback never outlives it.
    Timer pending;
    std::map<std::string, GFileMonitor*> byPath;

    Monitors(MainQueue& queue, std::chrono::milliseconds debounce) : queue(queue), debounce(debounce) {}
    Monitors(const Monitors&) = delete;
    Monitors& operator=(const Monitors&) = delete;

    ~Monitors() {
        pending.cancel();
        for (auto& [path, monitor] : byPath)
            release(monitor);
    }

    void release(GFileMonitor* monitor) {
        g_signal_handlers_disconnect_by_data(monitor, this);
        g_file_monitor_cancel(monitor);
        g_object_unref(monitor);
    }

    void watch(const fs::path& path, bool folder) {
        auto key = path.string();
        if (byPath.contains(key)) return;
        GFile* file = g_file_new_for_path(key.c_str());
        GError* error = nullptr;
        GFileMonitor* monitor = folder ? g_file_monitor_directory(file, G_FILE_MONITOR_NONE, nullptr, &error)
                                       : g_file_monitor_file(file, G_FILE_MONITOR_NONE, nullptr, &error);
        g_object_unref(file);
        if (!monitor) {
            // Most likely the system's limit of watches; the rest is still watched.
            logInfo("files", "cannot watch " + key + ": " + (error ? error->message : "unknown error"));
            if (error) g_error_free(error);
            return;
        }
        g_file_monitor_set_rate_limit(monitor, kEventLatencyMilliseconds);
        g_signal_connect(monitor, "changed", G_CALLBACK(&Monitors::changed), this);
        byPath.emplace(std::move(key), monitor);
    }

    // Installed packages are left out: a Storybook root holds tens of
    // thousands of folders there, and watching them all would stall the main
    // loop at every restart and run into the system's limit of watches.
    // Dependency changes reach the project through its lock file and Git.
    static bool isInstalledPackages(const fs::path& folder) { return folder.filename() == "node_modules"; }

    void watchTree(const fs::path& folder) {
        if (isInstalledPackages(folder)) return;
        watch(folder, true);
        std::error_code error;
        fs::recursive_directory_iterator entries(folder, fs::directory_options::skip_permission_denied,
                                                 error);
        for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
            const auto& entry = *entries;
            std::error_code typeError;
            if (!entry.is_directory(typeError) || entry.is_symlink(typeError)) continue;
            if (isInstalledPackages(entry.path())) {
                entries.disable_recursion_pending();
                continue;
            }
            watch(entry.path(), true);
        }
    }

    // Drops the monitors of a folder that went away, and of everything below it.
    void forget(const std::string& path, GFileMonitor* reporter) {
        for (auto entry = byPath.begin(); entry != byPath.end();) {
            // The reporting monitor is in the middle of its own signal.
            if (entry->second != reporter && isSameOrBelow(entry->first, path)) {
                release(entry->second);
                entry = byPath.erase(entry);
            } else {
                ++entry;
            }
        }
    }

    static void changed(GFileMonitor* monitor, GFile* file, GFile*, GFileMonitorEvent event, gpointer data) {
        auto& self = *static_cast<Monitors*>(data);
        if (char* raw = file ? g_file_get_path(file) : nullptr) {
            std::string path(raw);
            g_free(raw);
            if (event == G_FILE_MONITOR_EVENT_CREATED && isRealFolder(path)) self.watchTree(path);
            if (event == G_FILE_MONITOR_EVENT_DELETED) self.forget(path, monitor);
        }
        self.notifyLater();
    }

    void notifyLater() {
        pending = queue.postAfter(debounce, [this] {
            // The callback may stop or restart the watcher, ending this object.
            auto told = handler;
            if (told) told();
        });
    }
};

WorkspaceFileWatcher::WorkspaceFileWatcher(MainQueue& queue, std::chrono::milliseconds debounce)
    : m_queue(queue), m_debounce(debounce) {}

WorkspaceFileWatcher::~WorkspaceFileWatcher() {
    stop();
}

void WorkspaceFileWatcher::start(const std::vector<fs::path>& paths, std::function<void()> onChange) {
    stop();
    for (const auto& path : paths) {
        std::error_code error;
        if (fs::exists(path, error)) m_watchedPaths.push_back(path);
    }
    if (m_watchedPaths.empty()) return;
    m_monitors = std::make_unique<Monitors>(m_queue, m_debounce);
    m_monitors->handler = std::move(onChange);
    for (const auto& path : m_watchedPaths) {
        if (isFolder(path))
            m_monitors->watchTree(path);
        else
            m_monitors->watch(path, false);
    }
}

void WorkspaceFileWatcher::stop() {
    m_monitors.reset();
    m_watchedPaths.clear();
}

std::size_t WorkspaceFileWatcher::monitorCount() const {
    return m_monitors ? m_monitors->byPath.size() : 0;
}

} // namespace morvex
