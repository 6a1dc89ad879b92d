#pragma once

#include "inspector/InspectorIconButton.h"
#include "platform/MainQueue.h"
#include "speech/CommentTranscribing.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

// The microphone button of a composer: a click starts a dictation, a second
// click finishes it, and the recognised text goes to `deliver`. It shows
// only once this computer has been found to have a recogniser and a sound
// input, so where dictation cannot work there is nothing to press.
class DictationButton : public InspectorIconButton {
  public:
    using Factory = std::function<std::unique_ptr<CommentTranscribing>()>;

    struct Handlers {
        // A dictation ended with this text, never empty.
        std::function<void(const std::string&)> deliver;
        // The status line changed: progress, the last failure, or nothing.
        std::function<void()> messageChanged;
    };

    static constexpr const char* kStartingText = "Starting dictation\u2026";
    static constexpr const char* kListeningText = "Listening\u2026 Click the microphone to finish.";
    static constexpr const char* kFinishingText = "Finishing dictation\u2026";

    explicit DictationButton(Handlers handlers);
    // For tests: dictations come from `factory`, and the button shows at once.
    DictationButton(Handlers handlers, Factory factory);
    ~DictationButton() override;

    void toggleDictation();
    // Drops a running dictation without using its text, and the status line.
    void cancelDictation();

    bool dictating() const { return m_dictation != nullptr; }
    bool finishingDictation() const { return m_finishingDictation; }
    // The status line: progress while dictating, else the last failure.
    const std::optional<std::string>& dictationMessage() const { return m_dictationMessage; }
    // Whether the status line is a failure (drawn in the warning colour).
    bool messageIsFailure() const { return m_dictationMessage && !m_dictation; }
    // Whether this computer has been looked at yet: until then the button is
    // hidden because nobody knows, not because dictation cannot work.
    bool availabilityKnown() const { return m_availabilityKnown; }

  private:
    void setDictationMessage(std::optional<std::string> message);
    void dictationEnded(Result<std::string> result);
    void refresh();

    Handlers m_handlers;
    Factory m_factory;
    std::unique_ptr<CommentTranscribing> m_dictation;
    bool m_finishingDictation = false;
    std::optional<std::string> m_dictationMessage;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Whether this computer can dictate is looked at a while after the button is made.
    Timer m_availabilityProbe;
    bool m_availabilityKnown = false;
};

} // namespace morvex
