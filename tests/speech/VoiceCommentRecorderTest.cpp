/*
 * Drives the voice comment recorder through its hooks alone, with no window, sound input or
 * recogniser. Presses and releases go in as modifier changes; the recorder asks the fixture for a
 * target, a dictation and an element lookup, and the fixture stores those requests unanswered. A
 * test then answers them by hand, in whatever order it wants to examine, and reads the comments,
 * failures and cursor state that come back. Recordings are matched by index: the first press that
 * starts one owns entry 0 of both `dictations` and `elementAnswers`.
 */
#include "speech/VoiceCommentRecorder.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace morvex::test {
namespace {

// A dictation the test answers by hand, recording what was asked of it.
struct ScriptedDictation final : CommentTranscribing {
    // Shared between the dictation and the test, because the recorder owns the dictation and may
    // destroy it while the test still has counts to read.
    struct Log {
        int starts = 0;
        int finishes = 0;
        int cancels = 0;
        Completion completion;
    };
    explicit ScriptedDictation(std::shared_ptr<Log> log) : log(std::move(log)) {}
    // Only the completion is kept; partial updates are never sent by this dictation.
    void start(UpdateHandler, Completion done) override {
        ++log->starts;
        log->completion = std::move(done);
    }
    void finish() override { ++log->finishes; }
    void cancel() override {
        ++log->cancels;
        // Dropping the completion lets `answer` see that a cancelled dictation has nothing left to
        // call.
        log->completion = nullptr;
    }
    std::shared_ptr<Log> log;
};

CanvasComment::Element elementTagged(const std::string& tag) {
    CanvasComment::Element element;
    element.tag = tag;
    return element;
}

struct AddedComment {
    Uuid itemID;
    CanvasPoint point;
    std::string text;
    std::optional<std::string> elementTag;
};

class VoiceComments : public testing::Test {
  protected:
    VoiceComments()
        : recorder(VoiceCommentRecorder::Hooks{
              .makeCommentTranscription =
                  [this] {
                      dictations.push_back(std::make_shared<ScriptedDictation::Log>());
                      return std::make_unique<ScriptedDictation>(dictations.back());
                  },
              .targetUnderPointer = [this] { return target; },
              .resolveElement =
                  [this](const VoiceCommentRecorder::Target&,
                         std::function<void(std::optional<CanvasComment::Element>)> answer) {
                      // The lookup stays open until a test calls the stored function, so text and
                      // element can arrive in either order. Entries are never removed, which lets
                      // a test answer a lookup after its recording was cancelled.
                      elementAnswers.push_back(std::move(answer));
                  },
              .addComment =
                  [this](const VoiceCommentRecorder::Target& at, const std::string& text,
                         std::optional<CanvasComment::Element> element) {
                      // Flattens the optional element to its tag, keeping "no element" distinct
                      // from an element with an empty tag.
                      added.push_back(
                          {at.itemID, at.point, text, element ? std::optional(element->tag) : std::nullopt});
                  },
              .showFailure = [this](const std::string& message) { failures.push_back(message); },
              .showRecording = [this](bool recording) { cursorRecording = recording; },
          }) {}

    void press(VoiceCommentModifiers modifiers = {.control = true}) { recorder.modifiersChanged(modifiers); }
    void release() { recorder.modifiersChanged({}); }
    // Answers recording `index`: its element lookup, then its dictation.
    void answer(std::size_t index, Result<std::string> text, const char* tag = "button") {
        // The element goes first, so the recording is complete as soon as the text arrives. `at`
        // throws when no such recording was started.
        elementAnswers.at(index)(elementTagged(tag));
        if (auto& done = dictations.at(index)->completion) done(std::move(text));
    }

    std::optional<VoiceCommentRecorder::Target> target =
        VoiceCommentRecorder::Target{Uuid::random(), CanvasPoint{12, 34}};
    std::vector<std::shared_ptr<ScriptedDictation::Log>> dictations;
    std::vector<std::function<void(std::optional<CanvasComment::Element>)>> elementAnswers;
    std::vector<AddedComment> added;
    std::vector<std::string> failures;
    bool cursorRecording = false;
    // Declared last so that the containers and the target its hooks use are constructed before it
    // and destroyed after it.
    VoiceCommentRecorder recorder;
};

TEST(VoiceCommentStep, CtrlAloneStartsItsReleaseFinishesAndAnyOtherModifierCancels) {
    struct Case {
        VoiceCommentModifiers modifiers;
        bool wasHeld;
        VoiceCommentStep step;
    };
    // Each row pairs the modifiers now down with whether Ctrl was held before. Shift alone does
    // nothing, while Ctrl with another modifier cancels even when Ctrl was not held yet, since
    // earlier recordings may still be finishing.
    const std::vector<Case> cases{
        {{.control = true}, false, VoiceCommentStep::tryStart},
        {{.control = true}, true, VoiceCommentStep::none},
        {{}, true, VoiceCommentStep::finishActive},
        {{}, false, VoiceCommentStep::none},
        {{.shift = true}, false, VoiceCommentStep::none},
        {{.control = true, .shift = true}, false, VoiceCommentStep::cancelAll},
        {{.control = true, .alt = true}, true, VoiceCommentStep::cancelAll},
        {{.control = true, .super = true}, true, VoiceCommentStep::cancelAll},
        {{.control = true, .shift = true, .alt = true}, true, VoiceCommentStep::cancelAll},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(voiceCommentStep(cases[i].modifiers, cases[i].wasHeld), cases[i].step);
    }
}

TEST_F(VoiceComments, HoldSpeakReleaseAddsTheTrimmedTextWithItsElement) {
    press();
    ASSERT_EQ(dictations.size(), 1u);
    EXPECT_TRUE(cursorRecording);
    EXPECT_TRUE(recorder.activeVoiceID());
    // Releasing ends the recording but not its entry: `finish` is requested once, the cursor goes
    // back, and the recording is counted until both the text and the element are in.
    release();
    EXPECT_EQ(dictations[0]->finishes, 1);
    EXPECT_FALSE(cursorRecording);
    EXPECT_EQ(recorder.recordingCount(), 1u) << "waits for its final text";

    // The text may come before the element: the comment waits for both.
    dictations[0]->completion(std::string("  make the text darker \n"));
    EXPECT_TRUE(added.empty());
    elementAnswers[0](elementTagged("h1"));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].itemID, target->itemID);
    EXPECT_EQ(added[0].point.x, 12);
    EXPECT_EQ(added[0].text, "make the text darker");
    EXPECT_EQ(added[0].elementTag, "h1");
    EXPECT_EQ(recorder.recordingCount(), 0u);
}

TEST_F(VoiceComments, BlankTextAddsNothingAndFailuresAreShown) {
    press();
    release();
    // Whitespace alone trims to nothing, which is neither a comment nor a failure; the second
    // round uses index 1 because its press started a new dictation.
    answer(0, std::string(" \t\n"));
    press();
    release();
    answer(1, fail("The sound input stopped."));
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(failures, std::vector<std::string>{"The sound input stopped."});
}

TEST_F(VoiceComments, AnotherModifierWithCtrlCancelsEveryRecordingAlsoFinishingOnes) {
    press();
    release();
    press();
    ASSERT_EQ(recorder.recordingCount(), 2u) << "a second press while the first finishes";
    // Ctrl is already held here, so adding Shift must reach both the recording in progress and the
    // one released earlier that still waits for its text.
    press({.control = true, .shift = true});
    EXPECT_EQ(recorder.recordingCount(), 0u);
    EXPECT_FALSE(recorder.activeVoiceID());
    EXPECT_FALSE(cursorRecording);
    EXPECT_EQ(dictations[0]->cancels, 1);
    EXPECT_EQ(dictations[1]->cancels, 1);
    // Nothing that still arrives becomes a comment or an alert.
    elementAnswers[0](std::nullopt);
    // Only the key state changes here; with no active recording left, the release has nothing to
    // finish.
    release();
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(failures.empty());
}

TEST_F(VoiceComments, OnlyThePressStartsAndOnlyWhereThePointerMayPin) {
    // Without a target the press still counts as held, so giving a target afterwards and repeating
    // the same modifiers is no new press. Only a release and another press start a dictation.
    target.reset();
    press();
    EXPECT_TRUE(dictations.empty()) << "nothing to pin to";
    target = VoiceCommentRecorder::Target{Uuid::random(), CanvasPoint{1, 2}};
    press();
    EXPECT_TRUE(dictations.empty()) << "Ctrl was already held: moving onto an item starts nothing";
    release();
    EXPECT_TRUE(dictations.empty());
    press();
    EXPECT_EQ(dictations.size(), 1u);
}

TEST_F(VoiceComments, AKeyWhileRecordingDiscardsItAndTheLaterReleaseDoesNothing) {
    press();
    // Typing while Ctrl is down means a shortcut rather than speech, so the recording is cancelled
    // at once and the release that follows must not finish it.
    recorder.keyPressed();
    EXPECT_EQ(dictations[0]->cancels, 1);
    EXPECT_EQ(recorder.recordingCount(), 0u);
    EXPECT_FALSE(cursorRecording);
    release();
    EXPECT_EQ(dictations[0]->finishes, 0);
}

TEST_F(VoiceComments, LeavingTheWindowCancelsAndForgetsTheHeldKey) {
    press();
    recorder.windowChanged();
    EXPECT_EQ(dictations[0]->cancels, 1);
    EXPECT_FALSE(recorder.commandHeld());
    // No release was reported in between. Had the held state survived the window change, this
    // would read as Ctrl still down and start nothing.
    press();
    EXPECT_EQ(dictations.size(), 2u) << "the next press starts again";
}

} // namespace
} // namespace morvex::test
