/*
 * Collects timing samples for one canvas and sorts display frames into camera phases. Camera
 * inputs leave their time and kind in shared members, and the next display callback reads these to
 * decide which phase the elapsed gap belongs to and whether it was a hitch. A self-renewing
 * heartbeat measures main loop delay alongside. Data is cleared when a recording begins, not when
 * it stops, so reports can still be read afterwards.
 */
#include "canvas/CanvasPerformance.h"

#include "platform/Logger.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace morvex {
namespace {

constexpr std::string_view kRecorderLogCategory = "CanvasPerformance";

// Keeps fractions, and goes negative when `to` precedes `from`; callers clamp or range-check where
// that matters.
double recorderMillisecondsBetween(CanvasPerformance::TimePoint from, CanvasPerformance::TimePoint to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// These names key both the input counts and the cadence phases, and stop() looks the phases up by
// the same text, so they must change together.
const char* recorderCameraInputName(CanvasPerformance::CameraInput kind) {
    return kind == CanvasPerformance::CameraInput::pan ? "pan" : "zoom";
}

} // namespace

CanvasPerformance::CanvasPerformance(MainQueue& queue, DisplayLinkFactory makeDisplayLink)
    : m_queue(queue), m_makeDisplayLink(std::move(makeDisplayLink)) {}

void CanvasPerformance::start() {
    begin(false);
}

void CanvasPerformance::startFollowingDisplay() {
    begin(true);
}

void CanvasPerformance::begin(bool followDisplay) {
    // Must precede the clearing below: stopping a running recording logs its hitch total from the
    // old cadence data.
    stop();
    m_samples.clear();
    m_enabled = true;
    logInfo(kRecorderLogCategory, "Performance recording started");
    m_lastFrameTime.reset();
    m_lastCallbackTime.reset();
    m_startedAt = m_queue.now();
    m_lastCameraInput.reset();
    m_cameraInputAtLastCallback.reset();
    m_pendingCameraInput.reset();
    m_cameraInputCounts.clear();
    m_cadence.clear();
    m_worstHitches.clear();
    m_displayLinkAttached = false;
    if (followDisplay && m_makeDisplayLink) {
        m_displayLink = m_makeDisplayLink([this](const DisplayTick& tick) {
            displayCallback(tick.frameTime, tick.targetInterval, m_queue.now());
        });
        // Stays set after stop() drops the link, so a later report still tells whether display
        // frames were followed.
        m_displayLinkAttached = m_displayLink != nullptr;
    }
    scheduleHeartbeat();
}

// Each beat measures its own wait and then posts the next, so one late beat does not add to the
// lateness of those after it. A beat due after 16 ms that runs after 21 ms records 5 ms.
void CanvasPerformance::scheduleHeartbeat() {
    TimePoint sleptAt = m_queue.now();
    m_heartbeat = m_queue.postAfter(kHeartbeatInterval, [this, sleptAt] {
        double late =
            recorderMillisecondsBetween(sleptAt, m_queue.now()) - double(kHeartbeatInterval.count());
        record("mainLoopDelay", std::max(0.0, late));
        scheduleHeartbeat();
    });
}

void CanvasPerformance::stop() {
    if (m_enabled) {
        int cameraHitches = 0;
        // Idle hitches are left out of this total, though they remain in the cadence data.
        for (const char* phase : {"pan", "zoom", "settling"})
            if (auto found = m_cadence.find(phase); found != m_cadence.end())
                cameraHitches += found->second.hitches;
        logInfo(kRecorderLogCategory,
                "Performance recording stopped; camera hitches=" + std::to_string(cameraHitches));
    }
    m_enabled = false;
    m_heartbeat.cancel();
    m_displayLink.reset();
}

void CanvasPerformance::record(std::string_view name, double milliseconds) {
    if (!m_enabled) return;
    // The map's transparent comparison finds the name without building a string; one is allocated
    // only for the first sample of a name.
    auto found = m_samples.find(name);
    if (found == m_samples.end()) found = m_samples.emplace(std::string(name), std::vector<double>{}).first;
    if (found->second.size() < kSampleLimit) found->second.push_back(milliseconds);
}

void CanvasPerformance::noteCameraInput(CameraInput kind, TimePoint time, std::size_t mountedViews,
                                        std::optional<TimePoint> eventTime) {
    if (!m_enabled) return;
    m_lastCameraInput = CameraSample{kind, time, mountedViews};
    // A burst of inputs keeps the time of its first one until a frame follows.
    if (!m_pendingCameraInput) m_pendingCameraInput = time;
    ++m_cameraInputCounts[recorderCameraInputName(kind)];
    if (!eventTime) return;
    // Event times from another clock or a stale event say nothing about dispatch.
    double waited = recorderMillisecondsBetween(*eventTime, time);
    // Zero counts as a valid wait; negative waits and those of a minute or more are dropped.
    if (waited >= 0 && waited < 60000) record("inputDispatchDelay", waited);
}

const std::optional<CanvasPerformance::CameraSample>&
CanvasPerformance::governingInput(TimePoint previous, Seconds targetInterval) const {
    // An input later than one target interval after the previous frame
    // belongs to the next interval, not to this one.
    auto latestAllowed =
        previous + std::chrono::duration_cast<std::chrono::steady_clock::duration>(targetInterval);
    // With a previous callback at 100 ms and a 16 ms target, an input at 110 ms governs the gap,
    // while one at 130 ms leaves it to the input known at the previous callback, or to none.
    if (m_lastCameraInput && m_lastCameraInput->time <= latestAllowed) return m_lastCameraInput;
    return m_cameraInputAtLastCallback;
}

void CanvasPerformance::displayCallback(TimePoint frameTime, Seconds targetInterval, TimePoint arrival) {
    if (!m_enabled) return;
    // Frame times that repeat or run backwards give no sample. This interval uses the display's
    // frame time, while the hitch test below uses arrival times.
    if (m_lastFrameTime && frameTime > *m_lastFrameTime)
        record("displayFrameInterval", recorderMillisecondsBetween(*m_lastFrameTime, frameTime));
    m_lastFrameTime = frameTime;
    if (m_pendingCameraInput) {
        record("inputToNextDisplayCallback",
               std::max(0.0, recorderMillisecondsBetween(*m_pendingCameraInput, arrival)));
        m_pendingCameraInput.reset();
    }
    // The first callback of a recording has no predecessor, so it only sets the starting point for
    // the next gap.
    if (m_lastCallbackTime && targetInterval.count() > 0 && arrival > *m_lastCallbackTime) {
        TimePoint previous = *m_lastCallbackTime;
        double gapMs = recorderMillisecondsBetween(previous, arrival);
        double targetMs = targetInterval.count() * 1000;
        record("displayCallbackInterval", gapMs);
        record("displayTargetInterval", targetMs);

        const auto& input = governingInput(previous, targetInterval);
        std::string phase = "idle";
        if (input) {
            // Age is measured to the start of the gap. It is negative for an input that came just
            // after the previous callback, which still falls in the first window. Ages of 50, 200
            // and 400 ms give the input's kind, "settling" and "idle".
            double age = recorderMillisecondsBetween(input->time, previous);
            if (age <= double(kCameraInputWindow.count()))
                phase = recorderCameraInputName(input->kind);
            else if (age <= double(kCameraSettlingWindow.count()))
                phase = "settling";
        }
        Cadence& cadence = m_cadence[phase];
        ++cadence.callbacks;
        if (phase != "idle") record("cameraDisplayCallbackInterval", gapMs);

        double intervals = gapMs / targetMs;
        if (intervals >= kHitchThresholdIntervals) {
            ++cadence.hitches;
            // A 50 ms gap at a 10 ms target is 5 intervals, so 4 ticks were missed. At the 1.5
            // threshold rounding gives 2, so a hitch counts at least one missed tick.
            cadence.estimatedMissedTicks += static_cast<int>(std::lround(intervals)) - 1;
            Hitch hitch;
            hitch.offsetMs =
                m_startedAt ? std::max(0.0, recorderMillisecondsBetween(*m_startedAt, previous)) : 0;
            hitch.gapMs = gapMs;
            hitch.targetMs = targetMs;
            hitch.phase = phase;
            if (phase != "idle" && input) hitch.mountedViews = input->mountedViews;
            noteHitch(std::move(hitch));
        }
    }
    m_lastCallbackTime = arrival;
    // Updated last, because governingInput() above still needs the input known at the previous
    // callback.
    m_cameraInputAtLastCallback = m_lastCameraInput;
}

void CanvasPerformance::noteHitch(Hitch hitch) {
    // The list is sorted longest gap first, so the back is the one to beat. Once it is full, a gap
    // that only equals the back is dropped.
    if (m_worstHitches.size() >= kWorstHitchLimit && !(hitch.gapMs > m_worstHitches.back().gapMs)) return;
    m_worstHitches.push_back(std::move(hitch));
    std::stable_sort(m_worstHitches.begin(), m_worstHitches.end(),
                     [](const Hitch& a, const Hitch& b) { return a.gapMs > b.gapMs; });
    if (m_worstHitches.size() > kWorstHitchLimit) m_worstHitches.pop_back();
}

} // namespace morvex
