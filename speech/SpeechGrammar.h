#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace morvex {

// What the recogniser listens for. Debian's packaged US English model turns
// open speech into unrelated words, but picks phrases out of a short fixed
// list, answering nothing rather than a wrong phrase; so dictation offers
// that list and says so.
namespace SpeechGrammar {

// The phrases dictation understands, as spoken; two may be joined with "and".
std::span<const std::string_view> phrases();
// The phrases as a JSGF grammar for the decoder.
std::string jsgf();
// A short hint for the person, e.g. for a tooltip.
std::string hint();

// The packaged model: its acoustic model folder and pronunciation dictionary.
std::filesystem::path modelFolder();
std::filesystem::path acousticModel();
std::filesystem::path dictionary();

} // namespace SpeechGrammar

} // namespace morvex
