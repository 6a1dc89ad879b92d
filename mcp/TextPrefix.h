#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvex {

// The first `count` characters of UTF-8 text as a reader counts them: a
// letter keeps its combining marks, an emoji its modifiers and joined parts,
// a flag both its letters.
std::string characterPrefix(std::string_view text, std::size_t count);

// How an error text quotes something a client sent: at most `count`
// characters, with "…" when it was cut, so a huge name cannot make a huge
// answer.
std::string quotedExcerpt(std::string_view text, std::size_t count = 80);

} // namespace morvex
