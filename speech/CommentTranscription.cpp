/*
 * Drives one dictation through its phases to a single completion. `start` arms a timer, `startUp`
 * shows the opening text and creates the recogniser, and `handle` turns its events into updates.
 * `finish` waits for the final text up to a deadline. Handlers may call back into the object, so
 * the phase is checked again after an update wherever more work follows.
 */
#include "speech/CommentTranscription.h"

namespace morvex {

CommentTranscription::CommentTranscription(MainQueue& queue, SpeechSource source)
    : m_queue(queue), m_source(std::move(source)) {}

// The timers and the recogniser's events die with the object: neither
// handler runs afterwards.
CommentTranscription::~CommentTranscription() = default;

void CommentTranscription::start(UpdateHandler onUpdate, Completion completion) {
    if (m_phase != Phase::idle) return;
    m_phase = Phase::starting;
    m_completion = std::move(completion);
    m_onUpdate = std::move(onUpdate);
    // The pause lets a quick tap, which is no dictation, end before the
    // sound input is ever opened.
    m_startup = m_queue.postAfter(kStartDelay, [this] { startUp(); });
}

void CommentTranscription::startUp() {
    if (m_phase != Phase::starting) return;
    sendUpdate(kOpeningText);
    // The update may have finished or cancelled the dictation; going on would open the sound input
    // after its end.
    if (m_phase != Phase::starting) return;
    record();
}

void CommentTranscription::record() {
    m_engine = std::make_unique<GstSpeechTranscriber>(
        m_queue, m_source, [this](const GstSpeechTranscriber::Event& event) { handle(event); });
    m_phase = Phase::recording;
}

void CommentTranscription::handle(const GstSpeechTranscriber::Event& event) {
    using Kind = GstSpeechTranscriber::Event::Kind;
    if (m_phase != Phase::recording && m_phase != Phase::finishing) return;
    switch (event.kind) {
    case Kind::running:
        if (m_phase == Phase::recording) sendUpdate(kListeningText);
        return;
    case Kind::partial:
        m_transcript = event.text;
        sendUpdate(m_transcript.empty() ? std::string(kListeningText) : m_transcript);
        return;
    case Kind::final:
        m_transcript = event.text;
        sendUpdate(m_transcript.empty() ? std::string(kListeningText) : m_transcript);
        if (m_phase != Phase::recording && m_phase != Phase::finishing) return;
        stopAudio();
        if (m_phase == Phase::finishing) return complete(m_transcript);
        // The recogniser ended by itself, for instance at its 60-second limit, while the owner
        // still holds on. The text waits here until `finish` delivers it.
        m_phase = Phase::finalWhileHeld;
        return;
    case Kind::failed:
        // Once the owner has finished, text already heard wins over an error. During recording a
        // failure is reported even if there is text.
        if (m_phase == Phase::finishing && !m_transcript.empty()) return complete(m_transcript);
        return complete(fail(event.text, "speech.failed"));
    }
}

void CommentTranscription::finish() {
    const auto noted = m_phase;
    if (noted != Phase::starting && noted != Phase::recording && noted != Phase::finalWhileHeld) return;
    m_phase = Phase::finishing;
    m_startup.cancel();
    stopAudio();
    // A release within the 180 ms pause finds no recogniser: the result is empty text, not an
    // error.
    if (!m_engine) return complete(std::string());
    m_engine->endAudio();
    if (noted == Phase::finalWhileHeld) return complete(m_transcript);
    // Without a `final` event after 3000 ms, the latest partial text is delivered, even if empty.
    m_deadline = m_queue.postAfter(kFinalResultDeadline, [this] { complete(m_transcript); });
}

void CommentTranscription::cancel() {
    m_completion = nullptr;
    m_phase = Phase::completed;
    cleanup();
}

void CommentTranscription::complete(Result<std::string> result) {
    m_phase = Phase::completed;
    // Taken out of the member, so it runs once and outlives the object if the owner drops it.
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    cleanup();
    // Last: the owner may forget this object from inside its completion.
    if (completion) completion(std::move(result));
}

void CommentTranscription::stopAudio() {
    if (m_engine) m_engine->stopAudio();
}

void CommentTranscription::cleanup() {
    m_startup.cancel();
    m_deadline.cancel();
    m_engine.reset();
    m_onUpdate = nullptr;
}

void CommentTranscription::sendUpdate(const std::string& text) {
    // A copy: the handler may finish or cancel the dictation.
    if (auto onUpdate = m_onUpdate) onUpdate(text);
}

} // namespace morvex
