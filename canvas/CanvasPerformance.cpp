#include "canvas/CanvasPerformance.h"

namespace morvex {

void CanvasPerformance::start() {
    m_enabled = true;
    m_samples.clear();
    m_cameraInputCounts.clear();
    m_lastCameraInput.reset();
}

void CanvasPerformance::stop() {
    m_enabled = false;
}

void CanvasPerformance::record(std::string_view name, double milliseconds) {
    if (!m_enabled) return;
    auto found = m_samples.find(name);
    if (found == m_samples.end()) found = m_samples.emplace(std::string(name), std::vector<double>{}).first;
    if (found->second.size() < kSampleLimit) found->second.push_back(milliseconds);
}

void CanvasPerformance::noteCameraInput(CameraInput kind, std::chrono::steady_clock::time_point time,
                                        std::size_t mountedViews) {
    if (!m_enabled) return;
    m_lastCameraInput = CameraSample{kind, time, mountedViews};
    ++m_cameraInputCounts[kind == CameraInput::pan ? "pan" : "zoom"];
}

} // namespace morvex
