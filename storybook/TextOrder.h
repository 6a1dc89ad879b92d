#pragma once

#include <string>
#include <string_view>

namespace morvex {

// The text comparisons of the story catalog. Titles, names and tags come from
// project files in any normalisation form, so equality and the plain order
// look at canonically composed (NFC) text: two spellings of "é" are one title.

// The NFC form, byte-identical to the text when it is ASCII. Text that is not
// valid UTF-8 is returned as it stands.
std::string composedText(std::string_view text);

// Canonical equivalence, case-sensitive.
bool textEqual(std::string_view a, std::string_view b);

// Plain order: by the code points of the NFC forms, so every upper-case ASCII
// letter comes before every lower-case one.
bool plainLess(std::string_view a, std::string_view b);

// A key whose byte order is the current locale's collation with letter case
// ignored ("alpha" < "Beta" < "gamma"); compare keys with `<`.
std::string caseInsensitiveSortKey(std::string_view text);

// The text with letter case folded away and NFC applied, for substring tests.
std::string foldedText(std::string_view text);

// Whether `haystack` contains `foldedNeedle` (already passed through
// `foldedText`) ignoring letter case.
bool containsFolded(std::string_view haystack, std::string_view foldedNeedle);

} // namespace morvex
