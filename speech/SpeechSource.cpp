/*
 * Chooses where sound comes from, describes it to GStreamer and checks that dictation can run.
 * `fromEnvironment` picks a recording or the microphone, and `pipelineSource` turns the choice
 * into the head of a pipeline description. `check` goes from model files to GStreamer to the
 * source itself and returns the first failure; `probe` runs it on a detached thread.
 */
#include "speech/SpeechSource.h"

#include "speech/SpeechModel.h"

#include <cstdlib>
#include <gst/gst.h>
#include <mutex>
#include <system_error>
#include <thread>

namespace morvex {

namespace {

constexpr const char* kNoRecogniser =
    "Speech recognition is unavailable for the current language. Try again shortly.";
constexpr const char* kNoMicrophone =
    "No microphone is available. Check your sound input in the system's sound "
    "settings.";

bool speechElementExists(const char* name) {
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory) return false;
    // The lookup returns a reference, and only its existence matters.
    gst_object_unref(factory);
    return true;
}

// Quotes a path for a gst_parse_launch description; a path that could break
// out of its quotes is refused instead.
Result<std::string> quotedSpeechPath(const std::filesystem::path& path) {
    const auto text = path.string();
    // A path such as /tmp/a b.wav passes and is quoted whole; one containing a quote, a backslash
    // or a line break is refused.
    if (text.find_first_of("\"\\\n") != std::string::npos)
        return fail("The recording's path cannot be used.", "speech.path");
    return "\"" + text + "\"";
}

bool hasSoundInput() {
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    bool found = false;
    if (gst_device_monitor_start(monitor)) {
        GList* devices = gst_device_monitor_get_devices(monitor);
        // An empty device list is a null pointer. If the monitor cannot start, the answer is also
        // no.
        found = devices != nullptr;
        g_list_free_full(devices, gst_object_unref);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    return found;
}

} // namespace

bool ensureGStreamer() {
    static std::once_flag once;
    static bool started = false;
    // Concurrent callers wait here until the first has finished, so `started` is read only after
    // it is set. A failed start is remembered, not retried.
    std::call_once(once, [] { started = gst_init_check(nullptr, nullptr, nullptr); });
    return started;
}

SpeechSource SpeechSource::fromEnvironment() {
    const char* recording = std::getenv(kTestRecordingVariable);
    // A variable that is set but empty counts as unset.
    if (recording && *recording) return wavFile(recording);
    return microphone();
}

Result<std::string> SpeechSource::pipelineSource() const {
    if (!recording) return std::string("autoaudiosrc");
    std::error_code error;
    // With an error code, a missing file yields false instead of throwing.
    if (!std::filesystem::is_regular_file(*recording, error))
        return fail("The recording could not be read.", "speech.recording");
    const auto size = std::filesystem::file_size(*recording, error);
    // The limit is 33554432 bytes; a file of exactly that size is accepted.
    if (error || size > kRecordingByteLimit) return fail("The recording is too large.", "speech.recording");
    auto quoted = TRY(quotedSpeechPath(*recording));
    return "filesrc location=" + quoted + " ! wavparse";
}

namespace SpeechAvailability {

Result<void> check(const SpeechSource& source) {
    std::error_code error;
    if (!std::filesystem::is_directory(SpeechModel::acousticModel(), error) ||
        !std::filesystem::is_regular_file(SpeechModel::dictionary(), error) ||
        !std::filesystem::is_regular_file(SpeechModel::languageModel(), error))
        return fail(kNoRecogniser, "speech.model");
    // Has to precede the element lookups, which need an initialised GStreamer.
    if (!ensureGStreamer()) return fail(kNoRecogniser, "speech.gstreamer");
    for (const char* element : {"audioconvert", "audioresample", "appsink"})
        if (!speechElementExists(element)) return fail(kNoRecogniser, "speech.gstreamer");
    if (source.recording) {
        if (!speechElementExists("filesrc") || !speechElementExists("wavparse"))
            return fail(kNoRecogniser, "speech.gstreamer");
        // Only a possible error matters here; the worker builds the description again. A recording
        // returns before the microphone check, so it needs no sound input.
        TRY(source.pipelineSource());
        return {};
    }
    if (!speechElementExists("autoaudiosrc") || !hasSoundInput())
        return fail(kNoMicrophone, "speech.microphone");
    return {};
}

void probe(MainQueue& queue, SpeechSource source, std::function<void(Result<void>)> done) {
    // The queue is held by reference and must outlive the thread. `done` is moved along and runs
    // on the main loop.
    std::thread([&queue, source = std::move(source), done = std::move(done)]() mutable {
        auto answer = check(source);
        queue.post(
            [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
    }).detach();
}

} // namespace SpeechAvailability

} // namespace morvex
