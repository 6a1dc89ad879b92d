/*
 * Exercises the composer toolbar's microphone from click to draft, in a real window with a real
 * conversation. An environment variable names a recording that stands in for the sound input, so
 * each test sets it before building the toolbar. The tests then click, run the main loop until the
 * state they need appears, and check the draft, icon, message and send button. They cover a heard
 * sentence, a thread cleared midway, an input that breaks and an input that does not exist.
 */
#include "agent/views/AgentComposerToolbar.h"
#include "inspector/InspectorStyle.h"
#include "speech/SpeechSource.h"
#include "speech/views/DictationButton.h"
#include "tests/agent/views/AgentPanelControlsFixture.h"
#include "tests/speech/SpokenRecording.h"
#include "tests/support/ui/MainLoopWait.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace morvex::test {
namespace {

// The icon the button shows; empty when it shows none.
std::string shownIcon(Gtk::Button& button) {
    auto* image = dynamic_cast<Gtk::Image*>(button.get_child());
    // Only an image that is visible and set by icon name counts, so a hidden icon reads the same
    // as no icon.
    if (!image || !image->get_visible() || image->get_storage_type() != Gtk::Image::Type::ICON_NAME)
        return "";
    return image->get_icon_name();
}

Gtk::Label* findLabel(Gtk::Widget& root, const std::string& text) {
    // Searches depth first and returns the first label whose whole text matches. Hidden labels
    // match too, so a caller that cares must check visibility itself.
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && std::string(label->get_text()) == text)
        return label;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findLabel(*child, text)) return found;
    return nullptr;
}

// The composer toolbar's microphone over a real store and conversation,
// hearing a spoken recording in place of the sound input.
class AgentDictation : public AgentPanelControlsTest {
  protected:
    void TearDown() override {
        // The toolbar goes first because it was built on the fixture's conversation and store. The
        // variable belongs to the whole process and would otherwise carry over into later tests.
        toolbar.reset();
        unsetenv(SpeechSource::kTestRecordingVariable);
        AgentPanelControlsTest::TearDown();
    }

    void makeToolbar() {
        toolbar = std::make_unique<AgentComposerToolbar>(
            *conversation, *store,
            AgentComposerToolbar::Actions{
                .send = [&] { ++sends; },
                .canSend = [&] { return !conversation->draft().empty(); },
                .focusDraft = [&] { editorEntry->grab_focus(); },
                .setAttachment = {},
            });
        show(*toolbar);
    }

    // Runs the loop for `duration` whatever happens.
    void idle(std::chrono::milliseconds duration) {
        // The condition is the clock itself, so the loop keeps handling events for the time given;
        // the result of the wait does not matter.
        const auto until = std::chrono::steady_clock::now() + duration;
        (void)waitFor([&] { return std::chrono::steady_clock::now() >= until; });
    }

    std::unique_ptr<AgentComposerToolbar> toolbar;
    int sends = 0;
};

TEST_F(AgentDictation, TheMicrophoneFillsTheDraftWithWhatWasSaid) {
    const auto sentence = readAloudSentence();
    setenv(SpeechSource::kTestRecordingVariable, sentence.recording.c_str(), 1);
    // Existing text shows that dictation adds to the draft instead of replacing it, and it also
    // makes `canSend` true, so the disabled send button later can only come from dictating.
    conversation->setDraft("Please");
    makeToolbar();
    auto& button = toolbar->dictationButton();
    ASSERT_TRUE(waitFor([&] { return button.get_mapped(); })) << "a recogniser and an input exist";
    auto* sendButton = findButton(*window, "Send · Enter   New line · Shift+Enter");
    ASSERT_TRUE(sendButton);
    EXPECT_TRUE(sendButton->get_sensitive());
    EXPECT_EQ(shownIcon(button), "audio-input-microphone-symbolic");

    ASSERT_TRUE(clickUntil(button, [&] { return toolbar->dictating(); }));
    EXPECT_TRUE(button.isSelected());
    EXPECT_EQ(shownIcon(button), "microphone-sensitivity-high-symbolic");
    EXPECT_FALSE(sendButton->get_sensitive()) << "nothing is sent while dictating";
    // Dictating is already true while the input is starting up, so the listening text is awaited
    // separately.
    ASSERT_TRUE(waitFor([&] { return button.dictationMessage() == DictationButton::kListeningText; }));
    EXPECT_TRUE(showsText(*window, DictationButton::kListeningText));
    // Let the recording be heard to its end, as a person would finish speaking.
    idle(std::chrono::milliseconds(1500));

    ASSERT_TRUE(clickUntil(button, [&] { return !toolbar->dictating(); }));
    const auto draft = conversation->draft();
    // The spoken words must follow the old draft after one space. "Please " is 7 characters long,
    // which is why the comparison below starts at 7.
    ASSERT_EQ(draft.rfind("Please ", 0), 0u) << draft;
    // The sentence has 8 words; 6 in the right order are enough, which leaves room for two the
    // recogniser mishears.
    EXPECT_GE(wordsHeardInOrder(sentence.words, draft.substr(7)), 6u) << draft;
    EXPECT_TRUE(editorHasFocus());
    EXPECT_FALSE(button.dictationMessage());
    EXPECT_FALSE(button.isSelected());
    EXPECT_EQ(shownIcon(button), "audio-input-microphone-symbolic");
    EXPECT_TRUE(sendButton->get_sensitive());
    EXPECT_EQ(sends, 0);
}

TEST_F(AgentDictation, ANewThreadDropsTheRunningDictation) {
    // This needs `espeak-ng` on the machine: an empty path ends the test here, before a toolbar is
    // built.
    const auto recording = speakToWav(home.root() / "speech", "phrase", "remove the border");
    ASSERT_FALSE(recording.empty());
    setenv(SpeechSource::kTestRecordingVariable, recording.c_str(), 1);
    makeToolbar();
    auto& button = toolbar->dictationButton();
    ASSERT_TRUE(waitFor([&] { return button.get_mapped(); }));
    ASSERT_TRUE(clickUntil(button, [&] { return toolbar->dictating(); }));
    conversation->clearThread();
    ASSERT_TRUE(waitFor([&] { return !toolbar->dictating(); }));
    // A result that was still on its way gets time to arrive; checking the draft at once could
    // miss late text landing in the new thread.
    idle(std::chrono::milliseconds(1500));
    EXPECT_EQ(conversation->draft(), "");
    EXPECT_FALSE(button.dictationMessage());
}

TEST_F(AgentDictation, AFailedDictationLeavesItsSentenceInTheWarningColourAndTheDraftAlone) {
    const auto broken = home.root() / "broken.wav";
    // The unnamed stream is destroyed at the end of this statement, so the text is on disk before
    // the toolbar opens the file. The file exists, so the button is offered and the failure comes
    // only once dictation runs.
    std::ofstream(broken) << "not a recording";
    setenv(SpeechSource::kTestRecordingVariable, broken.c_str(), 1);
    conversation->setDraft("Keep me");
    makeToolbar();
    auto& button = toolbar->dictationButton();
    ASSERT_TRUE(waitFor([&] { return button.get_mapped(); }));
    ASSERT_TRUE(clickUntil(button, [&] { return toolbar->dictating(); }));
    ASSERT_TRUE(waitFor([&] { return !toolbar->dictating(); })) << "the input fails on its own";
    // Asserted before the message is dereferenced below, so a dictation that ended without a
    // failure stops the test here.
    ASSERT_TRUE(button.messageIsFailure());
    auto* line = findLabel(*toolbar, *button.dictationMessage());
    ASSERT_TRUE(line && line->get_visible());
    EXPECT_TRUE(line->has_css_class(InspectorStyle::kWarningText));
    EXPECT_EQ(conversation->draft(), "Keep me");

    // The next dictation replaces the failure with its progress.
    ASSERT_TRUE(clickUntil(button, [&] { return toolbar->dictating(); }));
    // `line` is the label found while it showed the failure; checking the same widget again shows
    // that the warning class was taken off it.
    EXPECT_EQ(button.dictationMessage(), DictationButton::kStartingText);
    EXPECT_FALSE(line->has_css_class(InspectorStyle::kWarningText));
}

TEST_F(AgentDictation, WithoutARecogniserOrInputTheMicrophoneIsNotShown) {
    setenv(SpeechSource::kTestRecordingVariable, (home.root() / "no-input.wav").c_str(), 1);
    makeToolbar();
    // A button that is still waiting for the answer could be hidden as well, so visibility is
    // judged only once availability is known.
    ASSERT_TRUE(waitFor([&] { return toolbar->dictationButton().availabilityKnown(); }));
    EXPECT_FALSE(toolbar->dictationButton().get_visible());
    EXPECT_FALSE(toolbar->dictating());
}

} // namespace
} // namespace morvex::test
