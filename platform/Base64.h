#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Standard alphabet, with padding, without line breaks. Bytes travel in
// std::string, which holds any byte value.
std::string base64Encode(std::string_view bytes);
// Strict: a wrong length, a character outside the alphabet or misplaced
// padding gives none rather than a guess.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace morvex
