/*
 * Forwards GIO's low-memory signal to the given monitor from construction to destruction. The
 * signal handler holds a plain pointer to that monitor, which must therefore outlive the feed.
 */
#include "canvas/GioMemoryPressureFeed.h"

#include <gio/gio.h>

namespace morvex {
namespace {

void gioLowMemoryWarning(GMemoryMonitor*, GMemoryMonitorWarningLevel level, gpointer data) {
    auto* monitor = static_cast<MemoryPressureMonitor*>(data);
    monitor->report(level >= G_MEMORY_MONITOR_WARNING_LEVEL_CRITICAL ? MemoryPressureLevel::critical
                                                                     : MemoryPressureLevel::warning);
}

} // namespace

GioMemoryPressureFeed::GioMemoryPressureFeed(MemoryPressureMonitor& monitor) : m_monitor(monitor) {
    GMemoryMonitor* gioMonitor = g_memory_monitor_dup_default();
    if (!gioMonitor) return;
    m_gioMonitor = gioMonitor;
    m_handler =
        g_signal_connect(gioMonitor, "low-memory-warning", G_CALLBACK(gioLowMemoryWarning), &m_monitor);
}

GioMemoryPressureFeed::~GioMemoryPressureFeed() {
    if (!m_gioMonitor) return;
    // Disconnected before the reference is dropped, because others may keep the shared default
    // monitor alive.
    g_signal_handler_disconnect(m_gioMonitor, m_handler);
    g_object_unref(m_gioMonitor);
}

} // namespace morvex
