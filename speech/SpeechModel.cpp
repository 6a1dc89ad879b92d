/*
 * Gives the fixed paths of the recogniser's files and the hint shown to the person;
 * `SpeechAvailability::check` tests for the files before the worker passes their paths to the
 * decoder.
 */
#include "speech/SpeechModel.h"

namespace morvex::SpeechModel {

std::filesystem::path modelFolder() {
    return "/usr/share/pocketsphinx/model/en-us";
}

std::filesystem::path acousticModel() {
    return modelFolder() / "en-us";
}

std::filesystem::path dictionary() {
    return modelFolder() / "cmudict-en-us.dict";
}

std::filesystem::path languageModel() {
    return modelFolder() / "en-us.lm.bin";
}

std::string hint() {
    return "Writes what you say in English, on this computer. Check the text before sending: names and "
           "technical words are often misheard.";
}

} // namespace morvex::SpeechModel
