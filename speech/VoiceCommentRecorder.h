#pragma once

#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"
#include "platform/Uuid.h"
#include "speech/CommentTranscribing.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

// The modifier keys at one change, mapped to this desktop: the hold-to-talk
// key is Ctrl; Shift, Alt and Super beside it cancel.
struct VoiceCommentModifiers {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
};

// What one change of the modifier keys does to voice comments.
enum class VoiceCommentStep {
    none,
    cancelAll,   // Ctrl with another modifier: every recording, also finishing ones
    tryStart,    // Ctrl pressed alone: start one where the pointer rests, if it may
    finishActive // Ctrl released: the held recording finishes
};
VoiceCommentStep voiceCommentStep(VoiceCommentModifiers modifiers, bool wasHeld);

// Hold-to-talk voice comments of one canvas: Ctrl held alone over an item in
// comment mode records, its release finishes, and the final text becomes an
// open comment pinned where the press was. Every recording is independent;
// only the one whose key is still held is active. Main thread only.
class VoiceCommentRecorder {
  public:
    struct Target {
        Uuid itemID;
        // In the item's own coordinates, from its top-left corner.
        CanvasPoint point;
    };

    struct Hooks {
        std::function<std::unique_ptr<CommentTranscribing>()> makeCommentTranscription;
        // Where a press would pin a recording: none outside comment mode,
        // over empty canvas, a title bar, a notice, something covering the
        // item, or while a text field has the keyboard.
        std::function<std::optional<Target>()> targetUnderPointer;
        // Looks up the page element at the target; answers once, on the main loop.
        std::function<void(const Target&, std::function<void(std::optional<CanvasComment::Element>)>)>
            resolveElement;
        // Adds the comment, unless the item has left the current page.
        std::function<void(const Target&, const std::string& text, std::optional<CanvasComment::Element>)>
            addComment;
        std::function<void(const std::string& message)> showFailure;
        // The comment cursor shows a red microphone while true.
        std::function<void(bool recording)> showRecording;
    };

    explicit VoiceCommentRecorder(Hooks hooks);
    ~VoiceCommentRecorder();

    void modifiersChanged(VoiceCommentModifiers modifiers);
    // Any key pressed while recording discards the active recording.
    void keyPressed();
    // Leaving comment mode: every recording goes.
    void cancelAll();
    // The canvas changed windows or its window lost focus: every recording
    // goes, and Ctrl counts as released since its release may never arrive.
    void windowChanged();

    bool commandHeld() const { return m_commandHeld; }
    const std::optional<Uuid>& activeVoiceID() const { return m_activeVoiceID; }
    std::size_t recordingCount() const { return m_voiceRecordings.size(); }

  private:
    struct Recording;
    void startRecording(const Target& target);
    void recordingEnded(const std::shared_ptr<Recording>& recording);
    void cancelVoiceComments();

    Hooks m_hooks;
    bool m_commandHeld = false;
    std::optional<Uuid> m_activeVoiceID;
    std::map<Uuid, std::shared_ptr<Recording>> m_voiceRecordings;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace morvex
