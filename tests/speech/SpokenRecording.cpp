/*
 * Makes the sound files that speech tests listen to and measures what a recogniser made of them.
 * One helper runs a speech synthesiser, one writes a silent WAV field by field, and one pairs an
 * installed recording with its words. The other two score a transcript against the expected words
 * and drive a manual queue from the test's own thread while recognition runs elsewhere.
 */
#include "tests/speech/SpokenRecording.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <glib.h>
#include <sstream>
#include <thread>
#include <vector>

namespace morvex::test {

std::filesystem::path speakToWav(const std::filesystem::path& folder, const std::string& name,
                                 const std::string& phrase) {
    std::filesystem::create_directories(folder);
    const auto path = folder / (name + ".wav");
    const auto pathText = path.string();
    // The array holds bare pointers into `pathText` and `phrase`. `pathText` is a named local
    // because `path.string()` returns a temporary whose characters would be gone before the spawn.
    const char* argv[] = {"espeak-ng", "-w", pathText.c_str(), phrase.c_str(), nullptr};
    gint status = -1;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                  nullptr, nullptr, nullptr, &status, &error);
    if (error) g_error_free(error);
    // A process that started can still have failed, so its wait status is checked apart from
    // `ran`. The status check also keeps a file left from an earlier run from passing as this
    // one's result.
    if (!ran || !g_spawn_check_wait_status(status, nullptr) || !std::filesystem::exists(path)) return {};
    return path;
}

ReadAloudSentence readAloudSentence() {
    return {"/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav",
            "he was not an ill disposed young man"};
}

std::filesystem::path silentWav(const std::filesystem::path& folder, int seconds) {
    std::filesystem::create_directories(folder);
    const auto path = folder / "silence.wav";
    constexpr std::uint32_t rate = 16000;
    const std::uint32_t dataBytes = rate * 2 * std::uint32_t(seconds);
    std::ofstream out(path, std::ios::binary);
    // Both helpers write the value's bytes in host order; WAV fields are little-endian, so the
    // header is right only on a little-endian machine.
    const auto put32 = [&](std::uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); };
    const auto put16 = [&](std::uint16_t value) { out.write(reinterpret_cast<const char*>(&value), 2); };
    out << "RIFF";
    // The RIFF size counts what follows its own field: 4 bytes for WAVE, 24 for the format chunk,
    // 8 for the data header, then the samples. One second gives 32000 sample bytes, so 32036 here.
    put32(36 + dataBytes);
    out << "WAVEfmt ";
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    out << "data";
    put32(dataBytes);
    const std::vector<char> zeros(dataBytes, 0);
    out.write(zeros.data(), std::streamsize(zeros.size()));
    return path;
}

std::size_t wordsHeardInOrder(const std::string& expected, const std::string& heard) {
    const auto words = [](const std::string& text) {
        std::vector<std::string> list;
        std::istringstream stream(text);
        for (std::string word; stream >> word;)
            list.push_back(word);
        return list;
    };
    const auto a = words(expected), b = words(heard);
    // Longest common subsequence of the two word lists.
    std::vector<std::size_t> row(b.size() + 1, 0);
    for (const auto& word : a) {
        std::size_t diagonal = 0;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // `row[j]` still holds the previous word's result, which the next column needs as its
            // diagonal, so it is saved before being overwritten. Expected "a b c" against heard "a
            // c" ends with the row 0, 1, 2, and so scores 2.
            const auto above = row[j];
            row[j] = word == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = above;
        }
    }
    return row.back();
}

bool pumpSpeechQueueUntil(ManualMainQueue& queue, const std::function<bool()>& done,
                          std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        queue.runPending();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last run picks up work posted during the final sleep; with a limit of zero it is the
    // only run.
    queue.runPending();
    return done();
}

} // namespace morvex::test
