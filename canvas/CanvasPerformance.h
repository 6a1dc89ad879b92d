#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvex {

// The frame-timing recorder of one canvas: while a recording runs it keeps
// the duration of named sections and camera-input counts, so that a
// recording can tell input latency from drawing time. Costs one branch per
// section while no recording runs.
class CanvasPerformance {
  public:
    enum class CameraInput { pan, zoom };
    struct CameraSample {
        CameraInput kind = CameraInput::pan;
        std::chrono::steady_clock::time_point time;
        std::size_t mountedViews = 0;
    };

    static constexpr std::size_t kSampleLimit = 10000;

    bool enabled() const { return m_enabled; }
    // Starts a recording, forgetting the previous one's samples.
    void start();
    // Does nothing when no recording runs.
    void stop();

    // Runs `body`; while recording, its duration goes under `name` in milliseconds.
    template <typename Body> decltype(auto) measure(std::string_view name, Body&& body) {
        if (!m_enabled) return body();
        Section section(*this, name);
        return body();
    }
    // Appends one sample under `name` while recording, at most kSampleLimit per name.
    void record(std::string_view name, double milliseconds);
    // Notes a camera step and counts it under "pan" or "zoom".
    void noteCameraInput(CameraInput kind, std::chrono::steady_clock::time_point time,
                         std::size_t mountedViews);

    const std::map<std::string, std::vector<double>, std::less<>>& samples() const { return m_samples; }
    const std::map<std::string, int, std::less<>>& cameraInputCounts() const { return m_cameraInputCounts; }
    const std::optional<CameraSample>& lastCameraInput() const { return m_lastCameraInput; }

  private:
    class Section {
      public:
        Section(CanvasPerformance& owner, std::string_view name)
            : m_owner(owner), m_name(name), m_start(std::chrono::steady_clock::now()) {}
        ~Section() {
            std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - m_start;
            m_owner.record(m_name, elapsed.count());
        }
        Section(const Section&) = delete;
        Section& operator=(const Section&) = delete;

      private:
        CanvasPerformance& m_owner;
        std::string_view m_name;
        std::chrono::steady_clock::time_point m_start;
    };

    bool m_enabled = false;
    std::map<std::string, std::vector<double>, std::less<>> m_samples;
    std::map<std::string, int, std::less<>> m_cameraInputCounts;
    std::optional<CameraSample> m_lastCameraInput;
};

} // namespace morvex
