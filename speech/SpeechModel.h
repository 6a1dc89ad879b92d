#pragma once

#include <filesystem>
#include <string>

namespace morvex {

// The recogniser's packaged US English model: acoustic model, pronunciation
// dictionary and the general language model, so dictation writes whatever
// English it hears rather than picking from a fixed list. On recorded
// speech it gets roughly two words in three right; names and technical
// words often come out as other words, so the person checks the text.
namespace SpeechModel {

std::filesystem::path modelFolder();
std::filesystem::path acousticModel();
std::filesystem::path dictionary();
std::filesystem::path languageModel();

// A short hint for the person, e.g. for a tooltip.
std::string hint();

} // namespace SpeechModel

} // namespace morvex
