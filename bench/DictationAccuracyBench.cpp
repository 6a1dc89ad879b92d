// Dictation's accuracy and speed on speech a person read aloud: the LibriVox
// sentences of Debian's recogniser test data (pocketsphinx-testdata), each
// heard through the real GStreamer pipeline and decoder. Reports the word
// error rate over all of them and the decoding time against the audio's.
#include "platform/ManualMainQueue.h"
#include "speech/GstSpeechTranscriber.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace morvex;

namespace {

const std::filesystem::path kRecordings = "/usr/share/pocketsphinx/test/data/librivox";

// One utterance to score: the audio to transcribe and the words the reader was given, which count
// as the truth.
struct Sentence {
    std::filesystem::path recording;
    std::string words;
};

// "<s> words </s> (file id)" lines.
std::vector<Sentence> readAloudSentences() {
    std::vector<Sentence> sentences;
    std::ifstream transcription(kRecordings / "transcription");
    // The lazy first group ends at the nearest </s> and sheds the spaces around the words. "<s>
    // good day </s> (book-01)" gives "good day" and the recording book-01.wav. A line of another
    // shape is passed over, and a transcription that cannot be opened leaves the list empty, which
    // the benchmark reports as an error.
    const std::regex line(R"(<s>\s*(.*?)\s*</s>\s*\((.+)\))");
    for (std::string text; std::getline(transcription, text);) {
        std::smatch match;
        if (std::regex_search(text, match, line))
            sentences.push_back({kRecordings / (match[2].str() + ".wav"), match[1].str()});
    }
    return sentences;
}

// Splits on whitespace only, so case and punctuation stay in the words and count when they are
// compared.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

// Substitutions, insertions and deletions between the two word lists.
std::size_t wordErrors(const std::vector<std::string>& expected, const std::vector<std::string>& heard) {
    // Before row i of the edit-distance table is worked out, row[j] holds the fewest errors
    // between the first i - 1 expected words and the first j heard. With nothing expected, j heard
    // words are j insertions.
    std::vector<std::size_t> row(heard.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= expected.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= heard.size(); ++j) {
            const auto above = row[j];
            // The three choices are a deletion, an insertion, and a match or substitution. The
            // last needs the previous row's left neighbour, which row[j - 1] no longer holds,
            // hence diagonal. Expected "a b" against heard "a c b" goes from 0 1 2 3 to 1 0 1 2
            // and then 2 1 1 1: one error.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (expected[i - 1] != heard[j - 1])});
            diagonal = above;
        }
    }
    return row.back();
}

// Gives nothing when the transcriber reports a failure or two minutes pass. A final event with
// empty text still counts as an answer, and each expected word is then a deletion.
std::optional<std::string> transcribe(const std::filesystem::path& recording) {
    ManualMainQueue queue;
    std::optional<std::string> text;
    bool failed = false;
    // The callback writes to text and failed by reference. They and the queue are declared first,
    // so they are destroyed after the transcriber.
    GstSpeechTranscriber transcriber(queue, SpeechSource::wavFile(recording),
                                     [&](GstSpeechTranscriber::Event event) {
                                         if (event.kind == GstSpeechTranscriber::Event::Kind::final)
                                             text = event.text;
                                         if (event.kind == GstSpeechTranscriber::Event::Kind::failed)
                                             failed = true;
                                     });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!text && !failed && std::chrono::steady_clock::now() < deadline) {
        queue.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return text;
}

void BM_DictationOfReadAloudSentences(benchmark::State& state) {
    const auto sentences = readAloudSentences();
    if (sentences.empty()) return state.SkipWithError("pocketsphinx-testdata is not installed");
    double audioSeconds = 0;
    // Reckons 32,000 bytes to a second after the first 44, so a file of 320,044 bytes is 10
    // seconds. A missing recording throws here, before anything is timed.
    for (const auto& sentence : sentences)
        audioSeconds += double(std::filesystem::file_size(sentence.recording) - 44) / (16000 * 2);
    std::size_t errors = 0, words = 0;
    for (auto _ : state) {
        errors = words = 0;
        for (const auto& sentence : sentences) {
            const auto heard = transcribe(sentence.recording);
            if (!heard) return state.SkipWithError("a recording was not transcribed");
            const auto expected = wordsOf(sentence.words);
            errors += wordErrors(expected, wordsOf(*heard));
            words += expected.size();
        }
    }
    // Errors are summed over all the sentences before dividing, so a long sentence weighs more
    // than a short one. Insertions count too, so the rate can pass 100.
    state.counters["word_error_rate_percent"] = 100.0 * double(errors) / double(words);
    state.counters["words"] = double(words);
    state.counters["audio_seconds"] = audioSeconds;
}
// Real time is measured because this thread mostly sleeps while it waits for the text, and its own
// CPU time would say little.
BENCHMARK(BM_DictationOfReadAloudSentences)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
