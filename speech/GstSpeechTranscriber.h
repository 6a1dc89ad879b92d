#pragma once

#include "platform/MainQueue.h"
#include "speech/SpeechSource.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace morvex {

// The recogniser of one dictation: a GStreamer pipeline from the source to
// 16 kHz mono samples, decoded by pocketsphinx with the general English
// language model.
//
// Everything that waits (loading the model, starting the sound input,
// decoding, tearing the pipeline down) happens on a worker thread of its
// own; what it finds reaches `onEvent` on the main loop. Destroying the
// object stops the worker without waiting for it and drops every event
// still on its way.
class GstSpeechTranscriber {
  public:
    struct Event {
        enum class Kind {
            running, // the sound input runs and audio reaches the decoder
            partial, // the best hypothesis so far
            final,   // the decoded utterance, after the audio ended
            failed,  // `text` is the sentence a person reads
        };
        Kind kind;
        std::string text;
    };

    // Audio beyond this is not listened to: the utterance ends there.
    static constexpr std::chrono::seconds kLongestRecording{60};

    GstSpeechTranscriber(MainQueue& queue, SpeechSource source, std::function<void(Event)> onEvent);
    ~GstSpeechTranscriber();
    GstSpeechTranscriber(const GstSpeechTranscriber&) = delete;
    GstSpeechTranscriber& operator=(const GstSpeechTranscriber&) = delete;

    // Stops hearing: nothing captured from now on reaches the decoder.
    void stopAudio();
    // Ends the utterance: what was heard is decoded and sent as `final`.
    // A second call does nothing.
    void endAudio();

    struct Shared;

  private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace morvex
