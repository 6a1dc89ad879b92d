/*
 * Feeds WAV recordings through CommentTranscription and checks what it reports from key press to
 * final text. The start delay and the final deadline pass only when a test advances the manual
 * queue, while the recogniser works in real time and is waited for by pumping that queue. start()
 * collects the updates and counts the completions, since much of what is checked is that a
 * dictation completes once, or not at all after a cancel.
 */
#include "speech/CommentTranscription.h"

#include "platform/ManualMainQueue.h"
#include "speech/SpeechSource.h"
#include "tests/speech/SpokenRecording.h"
#include "tests/support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace morvex::test {
namespace {

using Phase = CommentTranscription::Phase;

// One dictation of a spoken recording through the real pipeline and
// decoder, with what it reported.
class SpokenDictation : public testing::Test {
  protected:
    // The counter gives each phrase in a test its own file, "phrase1", then "phrase2". A missing
    // synthesiser is reported with EXPECT, because ASSERT cannot be used in a function that
    // returns a value.
    std::filesystem::path speak(const std::string& phrase) {
        auto path = speakToWav(home.root() / "speech", "phrase" + std::to_string(++m_spoken), phrase);
        EXPECT_FALSE(path.empty()) << "espeak-ng is missing: scripts/install-deps.sh installs it";
        return path;
    }

    void start(const std::filesystem::path& recording) {
        dictation = std::make_unique<CommentTranscription>(queue, SpeechSource::wavFile(recording));
        dictation->start([this](const std::string& text) { updates.push_back(text); },
                         [this](Result<std::string> result) {
                             ++completions;
                             this->result = std::move(result);
                         });
    }

    // Past the start delay, until the recording has been heard to its end.
    void hearToTheEnd() {
        queue.advance(CommentTranscription::kStartDelay);
        // The wait ends on any phase other than recording, a failure included, so a test that
        // cares which one it was checks the phase itself.
        ASSERT_TRUE(pumpSpeechQueueUntil(queue, [&] { return dictation->phase() != Phase::recording; }))
            << "the recording never ended";
    }

    TempHome home;
    ManualMainQueue queue;
    // Declared after the queue it is given, so it is destroyed before it.
    std::unique_ptr<CommentTranscription> dictation;
    std::vector<std::string> updates;
    int completions = 0;
    // Empty until the dictation completes, then either the text or an error. That is why the tests
    // check both levels before they read the text with two dereferences.
    std::optional<Result<std::string>> result;

  private:
    int m_spoken = 0;
};

TEST_F(SpokenDictation, ReadAloudSpeechBecomesMostOfItsWords) {
    const auto sentence = readAloudSentence();
    start(sentence.recording);
    hearToTheEnd();
    // The recording ran out while the key was still held: the text waits for the release.
    EXPECT_EQ(dictation->phase(), Phase::finalWhileHeld);
    EXPECT_EQ(completions, 0);
    // The first two updates are status texts and not speech, so two updates mean that the input is
    // open and listening. Other tests wait for that same count.
    ASSERT_GE(updates.size(), 2u);
    EXPECT_EQ(updates[0], CommentTranscription::kOpeningText);
    EXPECT_EQ(updates[1], CommentTranscription::kListeningText);

    dictation->finish();
    // The recogniser had already delivered its text, so the release completes the dictation within
    // the call, with no pumping in between.
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(result && result->has_value()) << (result && !*result ? result->error().message : "");
    EXPECT_EQ(updates.back(), **result);
    // Open speech, not a phrase list: most of the sentence comes back, in order.
    EXPECT_GE(wordsHeardInOrder(sentence.words, **result), 6u) << **result;
    EXPECT_EQ(dictation->phase(), Phase::completed);

    // Nothing acts on a completed dictation.
    dictation->finish();
    // The second start() passes no update callback and counts into the same counter, so a
    // dictation that began again and completed would show up as 2.
    dictation->start(nullptr, [&](Result<std::string>) { ++completions; });
    queue.advance(CommentTranscription::kFinalResultDeadline);
    EXPECT_EQ(completions, 1);
}

// Hearing nothing is a success with an empty text, not an error.
TEST_F(SpokenDictation, SilenceGivesNoText) {
    start(silentWav(home.root() / "speech", 2));
    hearToTheEnd();
    dictation->finish();
    ASSERT_TRUE(result && result->has_value());
    EXPECT_EQ(**result, "");
}

TEST_F(SpokenDictation, CancelDropsTheTranscriptAndNeverCompletes) {
    start(speak("remove the border"));
    queue.advance(CommentTranscription::kStartDelay);
    ASSERT_TRUE(pumpSpeechQueueUntil(queue, [&] { return updates.size() >= 2; }));
    dictation->cancel();
    EXPECT_EQ(dictation->phase(), Phase::completed);
    // Whatever the recogniser still sends finds nobody listening.
    pumpSpeechQueueUntil(
        queue, [] { return false; }, std::chrono::milliseconds(600));
    // Also lets the deadline for the final text go by, which must not complete a cancelled
    // dictation either.
    queue.advance(CommentTranscription::kFinalResultDeadline);
    EXPECT_EQ(completions, 0);
    dictation->finish();
    EXPECT_EQ(completions, 0);
}

TEST_F(SpokenDictation, ATapShorterThanTheStartDelayEndsEmptyWithoutOpeningTheInput) {
    start(speak("looks good"));
    // Half the delay, so the release comes before the input is due to open. No update at all is
    // expected, not even the opening text.
    queue.advance(CommentTranscription::kStartDelay / 2);
    dictation->finish();
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(result && result->has_value());
    EXPECT_EQ(**result, "");
    EXPECT_TRUE(updates.empty());
    dictation->finish();
    queue.advance(CommentTranscription::kFinalResultDeadline);
    EXPECT_EQ(completions, 1);
}

TEST_F(SpokenDictation, ReleasingBeforeTheFinalTextCompletesOnceWithIt) {
    start(speak("remove the border"));
    queue.advance(CommentTranscription::kStartDelay);
    ASSERT_TRUE(pumpSpeechQueueUntil(queue, [&] { return updates.size() >= 2; }));
    // Released while the recogniser may still be at work: the final text
    // arrives, or the deadline answers with the text so far.
    dictation->finish();
    // A second release while the final text is still awaited must not lead to a second completion.
    dictation->finish();
    ASSERT_TRUE(pumpSpeechQueueUntil(queue, [&] { return completions > 0; }));
    // Passes the deadline after the completion, to show that it does not answer again. The text is
    // not compared, as it depends on how much was recognised by then.
    queue.advance(CommentTranscription::kFinalResultDeadline);
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(result && result->has_value());
}

TEST_F(SpokenDictation, AnUnreadableRecordingFailsWithASentence) {
    start(home.root() / "missing.wav");
    queue.advance(CommentTranscription::kStartDelay);
    // The failure completes the dictation by itself: finish() is never called here.
    ASSERT_TRUE(pumpSpeechQueueUntil(queue, [&] { return completions > 0; }));
    ASSERT_TRUE(result && !result->has_value());
    EXPECT_EQ(result->error().message, "The recording could not be read.");
}

// The path is placed between double quotes in the pipeline description, where a quote of its own
// would end the string early, so such a name is refused. A folder and a missing file are refused
// too.
TEST(SpeechSource, RecordingsReachThePipelineOnlyAsSafeRegularFiles) {
    TempHome home;
    const auto folder = home.root() / "recordings";
    std::filesystem::create_directories(folder);
    const auto plain = folder / "plain.wav";
    const auto quoted = folder / "with\"quote.wav";
    // Both files really exist, so the quoted one can only be refused for its name. Four bytes will
    // do, as only the description is built and nothing is played.
    for (const auto& path : {plain, quoted})
        std::ofstream(path) << "RIFF";
    struct Case {
        std::filesystem::path path;
        bool accepted;
    };
    for (const auto& c :
         std::vector<Case>{{plain, true}, {quoted, false}, {folder, false}, {folder / "no.wav", false}}) {
        SCOPED_TRACE(c.path.string());
        auto description = SpeechSource::wavFile(c.path).pipelineSource();
        EXPECT_EQ(description.has_value(), c.accepted);
        if (description) {
            // Only the plain path is accepted, so the expected text can be written with it.
            EXPECT_EQ(*description, "filesrc location=\"" + plain.string() + "\" ! wavparse");
        }
    }
    EXPECT_EQ(*SpeechSource::microphone().pipelineSource(), "autoaudiosrc");
}

} // namespace
} // namespace morvex::test
