#pragma once

#include "canvas/MemoryPressureMonitor.h"

namespace morvex {

// Hands the desktop's low-memory warnings (GIO's GMemoryMonitor) to a
// monitor: "low" and "medium" as a warning, "critical" as critical. Where
// the desktop offers no monitor (no portal, no cgroup pressure files) it
// reports nothing and the canvases stay unpressured. Main thread only.
class GioMemoryPressureFeed {
  public:
    explicit GioMemoryPressureFeed(MemoryPressureMonitor& monitor);
    ~GioMemoryPressureFeed();
    GioMemoryPressureFeed(const GioMemoryPressureFeed&) = delete;
    GioMemoryPressureFeed& operator=(const GioMemoryPressureFeed&) = delete;

  private:
    MemoryPressureMonitor& m_monitor;
    void* m_gioMonitor = nullptr;
    unsigned long m_handler = 0;
};

} // namespace morvex
