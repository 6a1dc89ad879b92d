#include "platform/DestroyedAside.h"

#include "platform/SerialWorker.h"

#include <chrono>
#include <condition_variable>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <thread>

namespace morvex {

namespace {

using Clock = std::chrono::steady_clock;

// What the toolkit and the web views let go of on their own time after a
// page went (textures the renderer keeps for a few frames, views that end
// once their process answers, stills released a thousand a turn) is freed
// over the seconds after our own frees are done; a trim now and then while
// that lasts gives it back too. Each costs the worker a walk of the free
// pages, nothing on the main thread.
constexpr std::chrono::seconds kLateTrims[] = {std::chrono::seconds(2), std::chrono::seconds(6),
                                               std::chrono::seconds(12)};

SerialWorker& destroyingWorker() {
    // Never destroyed itself, so a value handed over while the process ends
    // finds its worker; what is left then ends with the process.
    static auto* worker = new SerialWorker;
    return *worker;
}

void trimOnWorker() {
    destroyingWorker().post([] { malloc_trim(0); });
}

// Trims at each of kLateTrims after the last page went: another page going
// meanwhile starts them over rather than adding its own.
class LateTrim {
  public:
    void arm() {
        {
            std::lock_guard lock(m_mutex);
            m_armedAt = Clock::now();
            if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
        }
        m_armed.notify_one();
    }

  private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_armed.wait(lock, [this] { return m_armedAt.has_value(); });
            auto armedAt = *m_armedAt;
            bool rearmed = false;
            for (auto after : kLateTrims) {
                rearmed = m_armed.wait_until(lock, armedAt + after, [&] { return m_armedAt != armedAt; });
                if (rearmed) break;
                trimOnWorker();
            }
            if (!rearmed) m_armedAt.reset();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_armed;
    std::optional<Clock::time_point> m_armedAt;
    std::thread m_thread;
};

LateTrim& lateTrim() {
    // Never destroyed, like the worker: its thread waits for the process's life.
    static auto* trim = new LateTrim;
    return *trim;
}

} // namespace

void destroyHeldAside(std::shared_ptr<const void> held) {
    destroyingWorker().post([held = std::move(held)] {});
}

void returnFreedMemoryAside() {
    trimOnWorker();
    lateTrim().arm();
}

} // namespace morvex
