#pragma once

#include "canvas/DisplayLink.h"
#include "platform/MainQueue.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The frame-timing recorder of one canvas. While a recording runs it judges
// every display frame against the display's target interval, attributes the
// frame to the camera phase of the latest camera input ("pan", "zoom",
// "settling", "idle"), keeps the worst hitches, samples how late the main
// loop runs, and keeps duration samples of named sections; the two reports
// tell input latency from drawing time. Outside a recording every entry
// point costs one flag test. Main thread only.
class CanvasPerformance {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Seconds = std::chrono::duration<double>;

    enum class CameraInput { pan, zoom };
    struct CameraSample {
        CameraInput kind = CameraInput::pan;
        TimePoint time;
        // Item views mounted on the canvas when the input arrived.
        std::size_t mountedViews = 0;
    };
    // Display frames of one camera phase.
    struct Cadence {
        int callbacks = 0;
        int hitches = 0;
        int estimatedMissedTicks = 0;
    };
    struct Hitch {
        // From the start of the recording to the start of the late frame's gap.
        double offsetMs = 0;
        double gapMs = 0;
        double targetMs = 0;
        std::string phase;
        // None for a hitch while the camera was idle.
        std::optional<std::size_t> mountedViews;
    };

    static constexpr std::size_t kSampleLimit = 10000;
    static constexpr std::size_t kWorstHitchLimit = 12;
    // A frame that took this many target intervals or more is a hitch.
    static constexpr double kHitchThresholdIntervals = 1.5;
    // Frames this soon after a camera input belong to its kind, then settle.
    static constexpr std::chrono::milliseconds kCameraInputWindow{80};
    static constexpr std::chrono::milliseconds kCameraSettlingWindow{300};
    static constexpr std::chrono::milliseconds kHeartbeatInterval{16};

    // `makeDisplayLink` gives the recorded view's frame callbacks; without
    // one, recordings run on the heartbeat and sections alone.
    explicit CanvasPerformance(MainQueue& queue, DisplayLinkFactory makeDisplayLink = {});
    CanvasPerformance(const CanvasPerformance&) = delete;
    CanvasPerformance& operator=(const CanvasPerformance&) = delete;

    bool enabled() const { return m_enabled; }
    // Starts a recording without display frames, forgetting the previous one's
    // data; a running recording is stopped first.
    void start();
    // The same, following the recorded view's display frames.
    void startFollowingDisplay();
    // Ends the recording and keeps its data for the reports. When idle it
    // only makes sure no heartbeat or display link is left.
    void stop();

    // Runs `body`; while recording, its duration goes under `name` in
    // milliseconds, also when the body throws.
    template <typename Body> decltype(auto) measure(std::string_view name, Body&& body) {
        if (!m_enabled) return body();
        Section section(*this, name);
        return body();
    }
    // Appends one sample under `name` while recording; beyond kSampleLimit
    // samples per name the first ones stay and new ones are dropped.
    void record(std::string_view name, double milliseconds);
    // Notes a camera input at `time`, counts it under "pan" or "zoom" and,
    // given the time of the input's event, how long the event waited.
    void noteCameraInput(CameraInput kind, TimePoint time, std::size_t mountedViews,
                         std::optional<TimePoint> eventTime = std::nullopt);
    // Judges one display frame that arrived at `arrival`.
    void displayCallback(TimePoint frameTime, Seconds targetInterval, TimePoint arrival);

    // Per sample name: count, mean, median, 95th and 99th percentile, maximum,
    // and the counts over 16, 33 and 100 ms.
    nlohmann::json report() const;
    // The display cadence per phase, the worst hitches and the camera inputs.
    nlohmann::json stutterReport() const;

    const std::map<std::string, std::vector<double>, std::less<>>& samples() const { return m_samples; }
    const std::map<std::string, int, std::less<>>& cameraInputCounts() const { return m_cameraInputCounts; }
    const std::optional<CameraSample>& lastCameraInput() const { return m_lastCameraInput; }
    const std::map<std::string, Cadence, std::less<>>& cadence() const { return m_cadence; }
    const std::vector<Hitch>& worstHitches() const { return m_worstHitches; }
    bool displayLinkAttached() const { return m_displayLinkAttached; }

  private:
    class Section {
      public:
        Section(CanvasPerformance& owner, std::string_view name)
            : m_owner(owner), m_name(name), m_start(owner.m_queue.now()) {}
        ~Section() {
            std::chrono::duration<double, std::milli> elapsed = m_owner.m_queue.now() - m_start;
            m_owner.record(m_name, elapsed.count());
        }
        Section(const Section&) = delete;
        Section& operator=(const Section&) = delete;

      private:
        CanvasPerformance& m_owner;
        std::string_view m_name;
        TimePoint m_start;
    };

    void begin(bool followDisplay);
    void scheduleHeartbeat();
    // The input that governs the frame interval starting at `previous`.
    const std::optional<CameraSample>& governingInput(TimePoint previous, Seconds targetInterval) const;
    void noteHitch(Hitch hitch);

    MainQueue& m_queue;
    DisplayLinkFactory m_makeDisplayLink;
    bool m_enabled = false;
    std::map<std::string, std::vector<double>, std::less<>> m_samples;
    std::optional<TimePoint> m_lastFrameTime;
    std::optional<TimePoint> m_lastCallbackTime;
    std::optional<TimePoint> m_startedAt;
    std::optional<CameraSample> m_lastCameraInput;
    std::optional<CameraSample> m_cameraInputAtLastCallback;
    // The first camera input no display frame has followed yet.
    std::optional<TimePoint> m_pendingCameraInput;
    std::map<std::string, int, std::less<>> m_cameraInputCounts;
    std::map<std::string, Cadence, std::less<>> m_cadence;
    std::vector<Hitch> m_worstHitches;
    bool m_displayLinkAttached = false;
    Timer m_heartbeat;
    // Last, so it is dropped first and never calls into a recorder being torn down.
    std::unique_ptr<DisplayLink> m_displayLink;
};

} // namespace morvex
