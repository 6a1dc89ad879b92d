/*
 * Turns the recorder's stored data into two JSON reports: statistics for each named sample, and
 * the display cadence with its worst hitches. Both only read the members that recording fills, so
 * they can be called during a recording or after it has stopped.
 */
#include "canvas/CanvasPerformance.h"

#include <algorithm>
#include <numeric>

namespace morvex {
namespace {

// The sample at the truncated rank, without interpolation: with ten samples
// the 95th and 99th percentiles are both the ninth smallest.
double percentileOfSorted(const std::vector<double>& sorted, double fraction) {
    // Needs at least one sample, since the size minus one would wrap around on an empty list. For
    // ten samples the median rank is 9 * 0.5 = 4.5, cut to 4, the fifth smallest.
    auto rank = static_cast<std::size_t>(double(sorted.size() - 1) * fraction);
    return sorted[std::min(sorted.size() - 1, rank)];
}

nlohmann::json sampleSummary(const std::vector<double>& samples) {
    // Sorts a copy, so the stored samples keep the order in which they were recorded.
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    auto countOver = [&](double limit) {
        // The comparison is strict and the counts overlap: a 120 ms sample is counted under all
        // three limits, while one of exactly 100 ms is not over 100.
        return std::count_if(sorted.begin(), sorted.end(), [limit](double sample) { return sample > limit; });
    };
    return {
        {"count", sorted.size()},
        {"meanMs", std::accumulate(sorted.begin(), sorted.end(), 0.0) / double(sorted.size())},
        {"p50Ms", percentileOfSorted(sorted, 0.5)},
        {"p95Ms", percentileOfSorted(sorted, 0.95)},
        {"p99Ms", percentileOfSorted(sorted, 0.99)},
        {"maxMs", sorted.back()},
        {"over16ms", countOver(16.67)},
        {"over33ms", countOver(33.34)},
        {"over100ms", countOver(100)},
    };
}

} // namespace

nlohmann::json CanvasPerformance::report() const {
    nlohmann::json report = nlohmann::json::object();
    for (const auto& [name, samples] : m_samples)
        if (!samples.empty()) report[name] = sampleSummary(samples);
    return report;
}

nlohmann::json CanvasPerformance::stutterReport() const {
    nlohmann::json phases = nlohmann::json::object();
    // Only phases that received a judged frame have an entry, so a reader must treat a missing
    // phase as zero.
    for (const auto& [phase, cadence] : m_cadence)
        phases[phase] = {{"callbacks", cadence.callbacks},
                         {"hitches", cadence.hitches},
                         {"estimatedMissedTicks", cadence.estimatedMissedTicks}};
    nlohmann::json hitches = nlohmann::json::array();
    for (const auto& hitch : m_worstHitches) {
        nlohmann::json entry = {{"offsetMs", hitch.offsetMs},
                                {"callbackGapMs", hitch.gapMs},
                                {"targetIntervalMs", hitch.targetMs},
                                {"phase", hitch.phase}};
        // The key is left out for idle hitches, so its absence differs from a count of zero views.
        if (hitch.mountedViews) entry["mountedViewsAtLastInput"] = *hitch.mountedViews;
        hitches.push_back(std::move(entry));
    }
    nlohmann::json inputs = nlohmann::json::object();
    for (const auto& [kind, count] : m_cameraInputCounts)
        inputs[kind] = count;
    // The threshold and windows travel with the numbers, so a saved report can be interpreted
    // without knowing the constants in force when it was made.
    return {
        {"displayLinkAttached", m_displayLinkAttached},
        {"cameraInputs", std::move(inputs)},
        {"phases", std::move(phases)},
        {"worstHitches", std::move(hitches)},
        {"hitchThresholdIntervals", kHitchThresholdIntervals},
        {"cameraInputWindowMs", kCameraInputWindow.count()},
        {"cameraSettlingWindowMs", kCameraSettlingWindow.count()},
        {"measurement",
         "Main-thread display callback cadence. WebKit presentation is not directly observed."},
    };
}

} // namespace morvex
