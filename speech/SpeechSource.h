#pragma once

#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace morvex {

// Where dictation hears from: the desktop's default sound input, or a
// recorded WAV file that stands in for it in tests.
struct SpeechSource {
    std::optional<std::filesystem::path> recording;

    static SpeechSource microphone() { return {}; }
    static SpeechSource wavFile(std::filesystem::path path) { return {std::move(path)}; }

    // The microphone, unless the test-only variable names a WAV file.
    static SpeechSource fromEnvironment();
    static constexpr const char* kTestRecordingVariable = "MORVEX_DICTATION_TEST_WAV";
    // A recording larger than this is refused rather than read.
    static constexpr std::uintmax_t kRecordingByteLimit = 32u * 1024 * 1024;

    // The GStreamer description of the source, ending where audio leaves it.
    Result<std::string> pipelineSource() const;
};

// Whether dictation can work here: the recogniser's model, the GStreamer
// elements and a sound input. Looking for sound inputs talks to the sound
// server, so `probe` does it on a worker and answers on the main loop.
namespace SpeechAvailability {

// Blocking; never on the main thread.
Result<void> check(const SpeechSource& source);
void probe(MainQueue& queue, SpeechSource source, std::function<void(Result<void>)> done);

} // namespace SpeechAvailability

// Starts GStreamer once per process; safe from any thread.
bool ensureGStreamer();

} // namespace morvex
