#pragma once

#include "platform/MainQueue.h"
#include "speech/CommentTranscribing.h"
#include "speech/GstSpeechTranscriber.h"
#include "speech/SpeechSource.h"

#include <chrono>
#include <memory>
#include <string>

namespace morvex {

// The desktop's dictation: one object per dictation, from `idle` to
// `completed`, never restarted. Main thread only; the recogniser works on a
// thread of its own (GstSpeechTranscriber) and answers here.
class CommentTranscription final : public CommentTranscribing {
  public:
    // `finish` acts only on the three phases from `starting` to `finalWhileHeld`.
    enum class Phase { idle, starting, recording, finalWhileHeld, finishing, completed };

    static constexpr std::chrono::milliseconds kStartDelay{180};
    static constexpr std::chrono::milliseconds kFinalResultDeadline{3000};
    static constexpr const char* kOpeningText = "Opening the microphone\u2026";
    static constexpr const char* kListeningText = "Listening\u2026 Release Ctrl to post";

    CommentTranscription(MainQueue& queue, SpeechSource source);
    ~CommentTranscription() override;

    void start(UpdateHandler onUpdate, Completion completion) override;
    void finish() override;
    void cancel() override;

    Phase phase() const { return m_phase; }
    const std::string& transcript() const { return m_transcript; }

  private:
    void startUp();
    void record();
    void handle(const GstSpeechTranscriber::Event& event);
    void complete(Result<std::string> result);
    void stopAudio();
    void cleanup();
    void sendUpdate(const std::string& text);

    MainQueue& m_queue;
    SpeechSource m_source;
    std::unique_ptr<GstSpeechTranscriber> m_engine;
    UpdateHandler m_onUpdate;
    Timer m_startup;
    Timer m_deadline;
    Completion m_completion;
    std::string m_transcript;
    Phase m_phase = Phase::idle;
};

} // namespace morvex
