#pragma once

#include "platform/ManualMainQueue.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace morvex::test {

// `phrase` spoken by espeak-ng into a WAV file in `folder`; empty when
// espeak-ng is missing or fails.
std::filesystem::path speakToWav(const std::filesystem::path& folder, const std::string& name,
                                 const std::string& phrase);

// A sentence a person read aloud, from Debian's recogniser test data: the
// synthetic voice is too unlike speech for the general language model.
struct ReadAloudSentence {
    std::filesystem::path recording;
    std::string words;
};
ReadAloudSentence readAloudSentence();

// A WAV file of silence, `seconds` long, in `folder`.
std::filesystem::path silentWav(const std::filesystem::path& folder, int seconds);

// How many of `expected`'s words `heard` holds in the same order.
std::size_t wordsHeardInOrder(const std::string& expected, const std::string& heard);

// Runs the queue's due work, in real time, until `done` or `limit`; the
// recogniser works on a thread of its own and posts to the queue.
bool pumpSpeechQueueUntil(ManualMainQueue& queue, const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace morvex::test
