/*
 * Turns changes of the modifier keys into voice recordings and hands each finished text on as a
 * comment. modifiersChanged compares the new keys with the remembered Ctrl state and starts,
 * finishes or cancels accordingly. A started recording waits in m_voiceRecordings for two answers,
 * the transcript and the element lookup, in either order; the second one to come calls
 * recordingEnded. Being listed in that map is what keeps a recording live, so a late answer for a
 * removed one delivers nothing. m_activeVoiceID names just the recording whose key is still held,
 * so earlier ones can finish beside it.
 */
#include "speech/VoiceCommentRecorder.h"

#include <utility>

namespace morvex {

// Only a fresh press of Ctrl alone starts. Ctrl down gives tryStart, adding Shift gives cancelAll,
// and letting Shift go again gives none because wasHeld is true: after a cancel, Ctrl must be
// released and pressed again.
VoiceCommentStep voiceCommentStep(VoiceCommentModifiers modifiers, bool wasHeld) {
    if (!modifiers.control) return wasHeld ? VoiceCommentStep::finishActive : VoiceCommentStep::none;
    if (modifiers.shift || modifiers.alt || modifiers.super) return VoiceCommentStep::cancelAll;
    return wasHeld ? VoiceCommentStep::none : VoiceCommentStep::tryStart;
}

// One recording in flight. Its comment is written only once both the
// transcript and the element lookup have answered.
struct VoiceCommentRecorder::Recording {
    Uuid id;
    Target target;
    std::unique_ptr<CommentTranscribing> transcription;
    std::optional<Result<std::string>> result;
    bool elementKnown = false;
    std::optional<CanvasComment::Element> element;
};

VoiceCommentRecorder::VoiceCommentRecorder(Hooks hooks) : m_hooks(std::move(hooks)) {}

VoiceCommentRecorder::~VoiceCommentRecorder() {
    *m_alive = false;
    for (auto& [id, recording] : m_voiceRecordings)
        if (recording->transcription) recording->transcription->cancel();
}

void VoiceCommentRecorder::modifiersChanged(VoiceCommentModifiers modifiers) {
    const bool wasHeld = m_commandHeld;
    m_commandHeld = modifiers.control;
    switch (voiceCommentStep(modifiers, wasHeld)) {
    case VoiceCommentStep::none:
        return;
    case VoiceCommentStep::cancelAll:
        return cancelVoiceComments();
    case VoiceCommentStep::tryStart: {
        auto target = m_hooks.targetUnderPointer ? m_hooks.targetUnderPointer() : std::nullopt;
        if (target) startRecording(*target);
        return;
    }
    case VoiceCommentStep::finishActive: {
        if (!m_activeVoiceID) return;
        // Clearing the ID here tells recordingEnded that the indicator is already off, and leaves
        // room for a new recording while this one finishes.
        auto id = *std::exchange(m_activeVoiceID, std::nullopt);
        if (m_hooks.showRecording) m_hooks.showRecording(false);
        // The recording stays listed until its final text arrives.
        if (auto found = m_voiceRecordings.find(id); found != m_voiceRecordings.end())
            found->second->transcription->finish();
        return;
    }
    }
}

void VoiceCommentRecorder::startRecording(const Target& target) {
    if (!m_hooks.makeCommentTranscription) return;
    auto recording = std::make_shared<Recording>();
    recording->id = Uuid::random();
    recording->target = target;
    recording->transcription = m_hooks.makeCommentTranscription();
    if (!recording->transcription) return;

    std::weak_ptr<bool> alive = m_alive;
    // The recording owns the transcription that receives this callback, so a strong pointer in it
    // could keep both alive in a cycle.
    std::weak_ptr<Recording> weakRecording = recording;
    // The lookup may answer within this call. No result exists yet then, so the callback just
    // stores the element.
    if (m_hooks.resolveElement) {
        m_hooks.resolveElement(target,
                               [this, alive, weakRecording](std::optional<CanvasComment::Element> found) {
                                   auto recording = weakRecording.lock();
                                   if (alive.expired() || !recording) return;
                                   recording->elementKnown = true;
                                   recording->element = std::move(found);
                                   if (recording->result) recordingEnded(recording);
                               });
    } else {
        recording->elementKnown = true;
    }

    // Listed before start(), because recordingEnded drops a recording it cannot find, even one
    // whose result arrives at once.
    m_voiceRecordings[recording->id] = recording;
    m_activeVoiceID = recording->id;
    if (m_hooks.showRecording) m_hooks.showRecording(true);
    recording->transcription->start(nullptr, [this, alive, weakRecording](Result<std::string> result) {
        auto recording = weakRecording.lock();
        if (alive.expired() || !recording) return;
        recording->result = std::move(result);
        if (recording->elementKnown) recordingEnded(recording);
    });
}

void VoiceCommentRecorder::recordingEnded(const std::shared_ptr<Recording>& recording) {
    auto found = m_voiceRecordings.find(recording->id);
    // Cancelled meanwhile: a cancelled recording never becomes a comment or an alert.
    if (found == m_voiceRecordings.end()) return;
    // This pointer keeps the recording alive past its removal, which comes first so that it is
    // delivered at most once.
    auto kept = found->second;
    m_voiceRecordings.erase(found);
    // Still active here means the transcription ended, perhaps in failure, before Ctrl was
    // released.
    if (m_activeVoiceID == kept->id) {
        m_activeVoiceID.reset();
        if (m_hooks.showRecording) m_hooks.showRecording(false);
    }
    auto& result = *kept->result;
    if (!result) {
        if (m_hooks.showFailure) m_hooks.showFailure(result.error().message);
        return;
    }
    constexpr const char* kBlank = " \t\n\r\f\v";
    const auto first = result->find_first_not_of(kBlank);
    if (first == std::string::npos) return;
    // For "  fix this \n", first is 2 and the last non-blank is 9, so 9 - 2 + 1 = 8 characters
    // remain: "fix this". A text of blanks alone has already returned without comment or alert.
    const auto text = result->substr(first, result->find_last_not_of(kBlank) - first + 1);
    if (m_hooks.addComment) m_hooks.addComment(kept->target, text, kept->element);
}

void VoiceCommentRecorder::keyPressed() {
    if (!m_activeVoiceID) return;
    auto id = *std::exchange(m_activeVoiceID, std::nullopt);
    if (auto found = m_voiceRecordings.find(id); found != m_voiceRecordings.end()) {
        auto recording = found->second;
        m_voiceRecordings.erase(found);
        recording->transcription->cancel();
    }
    if (m_hooks.showRecording) m_hooks.showRecording(false);
}

void VoiceCommentRecorder::cancelAll() {
    cancelVoiceComments();
}

void VoiceCommentRecorder::windowChanged() {
    cancelVoiceComments();
    m_commandHeld = false;
}

void VoiceCommentRecorder::cancelVoiceComments() {
    // Emptying the map before cancelling means an answer given during cancel() finds nothing
    // listed and cannot disturb this loop.
    auto recordings = std::exchange(m_voiceRecordings, {});
    for (auto& [id, recording] : recordings)
        recording->transcription->cancel();
    m_activeVoiceID.reset();
    if (m_hooks.showRecording) m_hooks.showRecording(false);
}

} // namespace morvex
