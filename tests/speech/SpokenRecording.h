#pragma once

#include "platform/ManualMainQueue.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace morvex::test {

// `phrase` spoken by espeak-ng into a WAV file in `folder`; empty when
// espeak-ng is missing or fails.
std::filesystem::path speakToWav(const std::filesystem::path& folder, const std::string& name,
                                 const std::string& phrase);

// Runs the queue's due work, in real time, until `done` or `limit`; the
// recogniser works on a thread of its own and posts to the queue.
bool pumpSpeechQueueUntil(ManualMainQueue& queue, const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace morvex::test
