#include "speech/views/DictationButton.h"

#include "platform/GLibMainQueue.h"
#include "speech/CommentTranscription.h"
#include "speech/SpeechModel.h"
#include "speech/SpeechSource.h"

namespace morvex {

namespace {

// Dictations and the availability probe answer on the application's loop,
// which outlives every button. Never destroyed: a probe's worker may still
// post to it while the process exits.
MainQueue& dictationQueue() {
    static auto* queue = new GLibMainQueue;
    return *queue;
}

// A new user's first start of GStreamer scans every plugin installed: half a
// second of processor time that the window and the agents' endpoint need
// more while the application starts, and nothing is dictated yet.
constexpr auto kProbeAfterStart = std::chrono::seconds(2);

} // namespace

DictationButton::DictationButton(Handlers handlers)
    : DictationButton(std::move(handlers), [] {
          return std::make_unique<CommentTranscription>(dictationQueue(), SpeechSource::fromEnvironment());
      }) {
    set_visible(false);
    m_availabilityProbe = dictationQueue().postAfter(kProbeAfterStart, [this] {
        SpeechAvailability::probe(dictationQueue(), SpeechSource::fromEnvironment(),
                                  [this, alive = std::weak_ptr<bool>(m_alive)](Result<void> available) {
                                      if (alive.expired()) return;
                                      m_availabilityKnown = true;
                                      set_visible(available.has_value());
                                  });
    });
}

DictationButton::DictationButton(Handlers handlers, Factory factory)
    : InspectorIconButton("Dictate message", "mic", [this] { toggleDictation(); }),
      m_handlers(std::move(handlers)), m_factory(std::move(factory)), m_availabilityKnown(true) {
    refresh();
    // A dictation belongs to the composer on screen: one that closes drops it.
    signal_unmap().connect([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (auto living = alive.lock(); living && *living) cancelDictation();
    });
}

DictationButton::~DictationButton() {
    *m_alive = false;
    if (m_dictation) m_dictation->cancel();
}

void DictationButton::toggleDictation() {
    if (m_dictation) {
        if (m_finishingDictation) return;
        m_finishingDictation = true;
        setDictationMessage(kFinishingText);
        refresh();
        m_dictation->finish();
        return;
    }
    m_dictation = m_factory ? m_factory() : nullptr;
    if (!m_dictation) return;
    setDictationMessage(kStartingText);
    refresh();
    std::weak_ptr<bool> alive = m_alive;
    m_dictation->start(
        [this, alive](const std::string&) {
            // Any update means listening has begun; partial text never reaches the draft.
            if (alive.expired() || m_finishingDictation) return;
            setDictationMessage(kListeningText);
        },
        [this, alive](Result<std::string> result) {
            if (alive.expired()) return;
            dictationEnded(std::move(result));
        });
}

void DictationButton::dictationEnded(Result<std::string> result) {
    // The dictation ends inside its own completion, which allows it to go.
    m_dictation.reset();
    m_finishingDictation = false;
    refresh();
    if (!result) {
        setDictationMessage(result.error().message);
    } else {
        setDictationMessage(std::nullopt);
        if (!result->empty() && m_handlers.deliver) m_handlers.deliver(*result);
    }
}

void DictationButton::cancelDictation() {
    if (auto dictation = std::move(m_dictation)) dictation->cancel();
    m_finishingDictation = false;
    setDictationMessage(std::nullopt);
    refresh();
}

void DictationButton::setDictationMessage(std::optional<std::string> message) {
    if (m_dictationMessage == message) return;
    m_dictationMessage = std::move(message);
    refresh();
    if (m_handlers.messageChanged) m_handlers.messageChanged();
}

void DictationButton::refresh() {
    const bool active = m_dictation != nullptr;
    setTitle(active ? "Finish dictation" : "Dictate message");
    setSymbol(active ? "waveform" : "mic");
    setSelected(active);
    setEnabled(!m_finishingDictation);
    // Where the owner has no status line of its own, the tooltip tells what
    // is going on, else what dictation does.
    set_tooltip_text(std::string(active ? "Finish dictation" : "Dictate message") + "\n" +
                     m_dictationMessage.value_or(SpeechModel::hint()));
}

} // namespace morvex
