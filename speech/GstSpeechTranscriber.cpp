/*
 * Turns sound into text on a detached worker and reports to the main loop. GStreamer's streaming
 * thread copies samples into `Shared`, the worker takes them out in batches and decodes them, and
 * `postSpeechEvent` carries the results to the handler. The main thread steers the worker only
 * through the flags in `Shared`: `stopped` closes the input, `ended` asks for the final text and
 * `cancelled` abandons the work. The worker's last event is either `final` or `failed`, unless it
 * is cancelled.
 */
#include "speech/GstSpeechTranscriber.h"

#include "speech/SpeechModel.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <mutex>
#include <pocketsphinx.h>
#include <thread>
#include <utility>
#include <vector>

namespace morvex {

namespace {

// Must agree with the rate in the pipeline's caps, because the length limit is counted in samples:
// 60 s at 16000 per second is 960000.
constexpr int kDecoderSampleRate = 16000;
constexpr std::size_t kLongestRecordingSamples =
    std::size_t(GstSpeechTranscriber::kLongestRecording.count()) * kDecoderSampleRate;
// Bounds how late the worker notices what does not end its wait: a bus message, or `stopped`
// without `ended`.
constexpr auto kWorkerPollInterval = std::chrono::milliseconds(20);

} // namespace

// The lock-guarded gate between the streaming thread, the main thread and
// the decoder's worker: no chunk gets in after the audio has been stopped or
// ended, and the worker learns of cancellation without being waited for.
struct GstSpeechTranscriber::Shared {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::vector<int16_t>> chunks;
    // Samples accepted so far, including those already decoded; it never exceeds the limit, so the
    // subtraction in `append` cannot wrap.
    std::size_t heardSamples = 0;
    bool stopped = false;
    bool ended = false;
    // Atomic because the worker and the streaming thread read it without the lock.
    std::atomic<bool> cancelled = false;
    // Main thread only.
    std::function<void(Event)> onEvent;

    void append(const int16_t* samples, std::size_t count) {
        std::lock_guard guard(lock);
        // Chunks wait here while the model loads; the longest recording
        // bounds them, so a stalled decoder costs at most that much memory.
        if (stopped || ended) return;
        // The chunk that reaches the limit is cut to fit. With 959900 samples heard and 320
        // arriving, 100 are kept and the utterance ends.
        if (heardSamples + count >= kLongestRecordingSamples) {
            count = kLongestRecordingSamples - heardSamples;
            ended = true;
        }
        heardSamples += count;
        chunks.emplace_back(samples, samples + count);
        wake.notify_one();
    }
};

namespace {

using SpeechShared = GstSpeechTranscriber::Shared;
using SpeechEvent = GstSpeechTranscriber::Event;

void postSpeechEvent(MainQueue& queue, const std::shared_ptr<SpeechShared>& shared, SpeechEvent event) {
    // The queued event holds only a weak reference, so it does not keep the shared state alive.
    // The worker may still hold that state after the transcriber is gone, which is why `cancelled`
    // is checked too.
    queue.post([weak = std::weak_ptr<SpeechShared>(shared), event = std::move(event)] {
        auto alive = weak.lock();
        if (!alive || alive->cancelled || !alive->onEvent) return;
        // A copy: the handler may destroy the transcriber, and with it the stored one.
        auto handler = alive->onEvent;
        handler(event);
    });
}

GstFlowReturn speechSampleArrived(GstAppSink* sink, gpointer data) {
    auto* shared = static_cast<SpeechShared*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    // A null sample means the sink has reached its end or been stopped.
    if (!sample) return GST_FLOW_EOS;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // `append` copies the samples, so the buffer can be unmapped right afterwards. The size is
        // in bytes: 640 bytes are 320 samples.
        shared->append(reinterpret_cast<const int16_t*>(map.data), map.size / sizeof(int16_t));
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    // After cancellation this result makes the upstream elements stop pushing, before the worker
    // gets to tear the pipeline down.
    return shared->cancelled ? GST_FLOW_FLUSHING : GST_FLOW_OK;
}

struct SpeechDecoder {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
    // An utterance left open keeps search state that ps_free does not release.
    bool inUtterance = false;
    void startUtterance() { inUtterance = ps_start_utt(decoder) == 0; }
    void endUtterance() {
        // The flag is cleared as it is read, so the destructor does not end an utterance that the
        // worker has already ended.
        if (std::exchange(inUtterance, false)) ps_end_utt(decoder);
    }
    ~SpeechDecoder() {
        if (decoder) {
            endUtterance();
            ps_free(decoder);
        }
        // The decoder holds its own reference to the configuration; this releases the one from
        // `cmd_ln_init`.
        if (config) cmd_ln_free_r(config);
    }
};

bool loadSpeechDecoder(SpeechDecoder& decoder) {
    const auto model = SpeechModel::acousticModel().string();
    const auto dictionary = SpeechModel::dictionary().string();
    const auto language = SpeechModel::languageModel().string();
    decoder.config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.c_str(), "-dict", dictionary.c_str(),
                                 "-lm", language.c_str(), "-logfn", "/dev/null", nullptr);
    // On either failure, whatever was created stays in `decoder` and its destructor frees it.
    if (!decoder.config) return false;
    decoder.decoder = ps_init(decoder.config);
    return decoder.decoder != nullptr;
}

std::string speechHypothesis(ps_decoder_t* decoder) {
    int32 score = 0;
    const char* text = ps_get_hyp(decoder, &score);
    // The decoder owns the text and returns null when it has no hypothesis, so the result is a
    // copy or an empty string.
    return text ? text : "";
}

struct SpeechPipeline {
    GstElement* pipeline = nullptr;
    ~SpeechPipeline() {
        if (!pipeline) return;
        // GStreamer requires the NULL state before the last reference goes; the change also stops
        // the streaming thread.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};

// The worker: runs the pipeline, loads the decoder and decodes until the
// audio ends, fails or the owner goes.
void runSpeechWorker(MainQueue& queue, std::shared_ptr<SpeechShared> shared, SpeechSource source) {
    const auto failWith = [&](std::string message) {
        postSpeechEvent(queue, shared, {SpeechEvent::Kind::failed, std::move(message)});
    };
    // The check blocks, which is fine on this thread. It also initialises GStreamer, so it has to
    // come before the pipeline is parsed.
    if (auto available = SpeechAvailability::check(source); !available)
        return failWith(available.error().message);
    auto sourceDescription = source.pipelineSource();
    if (!sourceDescription) return failWith(sourceDescription.error().message);

    // The sound input opens before the model loads, which takes about a
    // second: what is said meanwhile waits in `shared` instead of being lost.
    const auto description =
        *sourceDescription +
        " ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=16000,channels=1"
        " ! appsink name=tap sync=false max-buffers=64";
    GError* parseError = nullptr;
    SpeechPipeline pipeline{gst_parse_launch(description.c_str(), &parseError)};
    // The parser can return a pipeline and an error together; that counts as failure too, and
    // `pipeline` releases what was built.
    if (!pipeline.pipeline || parseError) {
        std::string message = parseError ? parseError->message : "The sound input could not be opened.";
        if (parseError) g_error_free(parseError);
        return failWith(std::move(message));
    }
    GstElement* tap = gst_bin_get_by_name(GST_BIN(pipeline.pipeline), "tap");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = speechSampleArrived;
    // The sink gets a bare pointer. It stays valid because `shared`, a parameter, outlives the
    // local `pipeline`, whose destructor stops the callbacks. They are set before playing starts,
    // so no sample is missed.
    gst_app_sink_set_callbacks(GST_APP_SINK(tap), &callbacks, shared.get(), nullptr);
    gst_object_unref(tap);

    if (gst_element_set_state(pipeline.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return failWith("No microphone is available. Check your sound input in the system's sound settings.");
    // Sent before the model is loaded, so the person can be told to speak while chunks are still
    // queueing.
    postSpeechEvent(queue, shared, {SpeechEvent::Kind::running, {}});

    SpeechDecoder decoder;
    if (!loadSpeechDecoder(decoder))
        return failWith("Speech recognition is unavailable for the current language. Try again shortly.");
    // The owner may have gone during the load.
    if (shared->cancelled) return;
    decoder.startUtterance();

    GstBus* bus = gst_element_get_bus(pipeline.pipeline);
    std::string lastHypothesis;
    bool stopFeeding = false;
    bool inputClosed = false;
    for (;;) {
        std::deque<std::vector<int16_t>> chunks;
        bool ended = false;
        {
            std::unique_lock guard(shared->lock);
            shared->wake.wait_for(guard, kWorkerPollInterval, [&] {
                return shared->cancelled || shared->ended || !shared->chunks.empty();
            });
            // Chunks and `ended` are read under one lock, so a batch taken with `ended` set
            // contains the last audio. Decoding happens after the lock is released and does not
            // hold up the streaming thread.
            chunks.swap(shared->chunks);
            ended = shared->ended;
            stopFeeding = shared->stopped || ended;
        }
        if (shared->cancelled) break;
        for (const auto& chunk : chunks)
            ps_process_raw(decoder.decoder, chunk.data(), chunk.size(), FALSE, FALSE);
        if (!chunks.empty()) {
            auto hypothesis = speechHypothesis(decoder.decoder);
            // Many batches leave the hypothesis unchanged; only a new one is sent.
            if (hypothesis != lastHypothesis) {
                lastHypothesis = hypothesis;
                postSpeechEvent(queue, shared, {SpeechEvent::Kind::partial, hypothesis});
            }
        }
        if (ended) {
            // Ending the utterance completes the search, so the hypothesis is read again
            // afterwards and may differ from the last partial one.
            decoder.endUtterance();
            postSpeechEvent(queue, shared, {SpeechEvent::Kind::final, speechHypothesis(decoder.decoder)});
            break;
        }
        // Stopped but not ended: the sound input is released once, while the loop goes on waiting
        // for `endAudio` or cancellation.
        if (stopFeeding && !inputClosed) {
            inputClosed = true;
            gst_element_set_state(pipeline.pipeline, GST_STATE_NULL);
        }
        while (GstMessage* message =
                   gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                failWith(error && error->message ? error->message : "The sound input stopped.");
                if (error) g_error_free(error);
                gst_message_unref(message);
                gst_object_unref(bus);
                return;
            }
            // A recording that runs out ends the utterance as a release would.
            std::lock_guard guard(shared->lock);
            // The next round takes the remaining chunks and sends `final`. The lock is needed
            // because `append` reads the flag on another thread.
            shared->ended = true;
            gst_message_unref(message);
        }
    }
    gst_object_unref(bus);
}

} // namespace

GstSpeechTranscriber::GstSpeechTranscriber(MainQueue& queue, SpeechSource source,
                                           std::function<void(Event)> onEvent)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->onEvent = std::move(onEvent);
    // The worker shares ownership of the state, so it can outlive this object. The queue is held
    // by reference and must outlive the worker.
    std::thread([&queue, shared = m_shared, source = std::move(source)]() mutable {
        runSpeechWorker(queue, std::move(shared), std::move(source));
    }).detach();
}

GstSpeechTranscriber::~GstSpeechTranscriber() {
    // Set before the lock is taken, so the worker either sees it in its wait condition or is woken
    // by the notification. The lock is held only briefly, never during decoding.
    m_shared->cancelled = true;
    m_shared->onEvent = nullptr;
    std::lock_guard guard(m_shared->lock);
    m_shared->stopped = true;
    m_shared->wake.notify_all();
}

// This alone produces no `final`; chunks already queued are still decoded.
void GstSpeechTranscriber::stopAudio() {
    std::lock_guard guard(m_shared->lock);
    m_shared->stopped = true;
    m_shared->wake.notify_all();
}

void GstSpeechTranscriber::endAudio() {
    std::lock_guard guard(m_shared->lock);
    m_shared->stopped = true;
    m_shared->ended = true;
    m_shared->wake.notify_all();
}

} // namespace morvex
