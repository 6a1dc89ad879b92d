#pragma once

#include "platform/MainQueue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace morvex {

enum class MemoryPressureLevel { normal, warning, critical };

// The system's memory pressure as the canvases listen to it: warnings come
// from the desktop (the GIO feed in the canvas widget library) and the level
// goes back to normal by itself once no warning came for `calmDown`, since
// the desktop announces pressure but never its end. One per application; the
// feed and the listeners run on the main queue.
class MemoryPressureMonitor {
  public:
    using Listener = std::function<void(MemoryPressureLevel)>;
    // Held by a listener; dropping it stops the calls.
    using Subscription = std::shared_ptr<Listener>;

    static constexpr std::chrono::seconds kDefaultCalmDown{30};

    explicit MemoryPressureMonitor(MainQueue& queue, std::chrono::milliseconds calmDown = kDefaultCalmDown);
    MemoryPressureMonitor(const MemoryPressureMonitor&) = delete;
    MemoryPressureMonitor& operator=(const MemoryPressureMonitor&) = delete;

    MemoryPressureLevel level() const { return m_level; }
    [[nodiscard]] Subscription listen(Listener listener);
    // A warning of the desktop, or normal when it says pressure ended. Each
    // warning restarts the calm-down; every report reaches the listeners.
    void report(MemoryPressureLevel level);

  private:
    void deliver();

    MainQueue& m_queue;
    std::chrono::milliseconds m_calmDown;
    MemoryPressureLevel m_level = MemoryPressureLevel::normal;
    Timer m_calmDownTimer;
    std::vector<std::weak_ptr<Listener>> m_listeners;
};

} // namespace morvex
