#include "speech/SpeechGrammar.h"

#include <array>

namespace morvex::SpeechGrammar {

namespace {

// Checked with a synthetic voice against the packaged model: asked for one
// of these, it answered with that phrase or with nothing, never with
// another one; open speech came back as unrelated words.
constexpr std::array<std::string_view, 28> kReviewPhrases{
    "make the button bigger",
    "make the button smaller",
    "make the text bigger",
    "make the text smaller",
    "make the text darker",
    "make the text lighter",
    "move the title left",
    "move the title right",
    "add more padding",
    "add less padding",
    "add more space",
    "change the color",
    "change the font",
    "fix the alignment",
    "fix the spacing",
    "remove the border",
    "add a border",
    "add a shadow",
    "remove the shadow",
    "center the image",
    "the font is too small",
    "the font is too big",
    "looks good",
    "ship it",
    "try again",
    "use the brand color",
    "make the header blue",
    "make the corners round",
};

} // namespace

std::span<const std::string_view> phrases() {
    return kReviewPhrases;
}

std::string jsgf() {
    std::string grammar =
        "#JSGF V1.0;\ngrammar review;\npublic <review> = <phrase> [and <phrase>];\n<phrase> = ";
    for (std::size_t i = 0; i < kReviewPhrases.size(); ++i) {
        if (i > 0) grammar += "\n    | ";
        grammar += kReviewPhrases[i];
    }
    grammar += ";\n";
    return grammar;
}

std::string hint() {
    return "Understands short review phrases in English, such as \u201cmake the text darker\u201d or "
           "\u201cremove "
           "the border\u201d.";
}

std::filesystem::path modelFolder() {
    return "/usr/share/pocketsphinx/model/en-us";
}

std::filesystem::path acousticModel() {
    return modelFolder() / "en-us";
}

std::filesystem::path dictionary() {
    return modelFolder() / "cmudict-en-us.dict";
}

} // namespace morvex::SpeechGrammar
