#include "platform/FolderWatcher.h"

#include <gio/gio.h>
#include <utility>

namespace morvex {

// The GIO monitor of the folder and the notification waiting for the burst
// to end. Its address is the signal's data, so it never moves.
struct FolderWatcher::Monitor {
    MainQueue& queue;
    std::chrono::milliseconds debounce;
    std::function<void()> onChange;
    GFileMonitor* monitor = nullptr;
    // Destroyed with this object, so its callback never outlives it.
    Timer pending;

    Monitor(MainQueue& queue, std::chrono::milliseconds debounce, std::function<void()> onChange)
        : queue(queue), debounce(debounce), onChange(std::move(onChange)) {}
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    ~Monitor() {
        pending.cancel();
        if (!monitor) return;
        g_signal_handlers_disconnect_by_data(monitor, this);
        g_file_monitor_cancel(monitor);
        g_object_unref(monitor);
    }

    void changed() {
        // Every event of a burst pushes the notification back.
        pending = queue.postAfter(debounce, [this] {
            if (onChange) onChange();
        });
    }

    static void eventArrived(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
        // Attribute-only changes (an access time) say nothing about content.
        if (event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED) return;
        static_cast<Monitor*>(data)->changed();
    }
};

FolderWatcher::FolderWatcher(MainQueue& queue, std::chrono::milliseconds debounce)
    : m_queue(queue), m_debounce(debounce) {}

FolderWatcher::~FolderWatcher() = default;

bool FolderWatcher::start(const std::filesystem::path& folder, std::function<void()> onChange) {
    stop();
    GFile* file = g_file_new_for_path(folder.c_str());
    GFileMonitor* monitor = g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(file);
    if (!monitor) return false;
    auto watch = std::make_unique<Monitor>(m_queue, m_debounce, std::move(onChange));
    watch->monitor = monitor;
    g_signal_connect(monitor, "changed", G_CALLBACK(&Monitor::eventArrived), watch.get());
    m_monitor = std::move(watch);
    m_folder = folder;
    return true;
}

void FolderWatcher::stop() {
    m_monitor.reset();
    m_folder.reset();
}

} // namespace morvex
