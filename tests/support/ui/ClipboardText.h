#pragma once

#include <optional>
#include <string>

namespace morvex::test {

// The desktop clipboard's plain text, read as a pasting application would
// (through the display, whichever process owns it); none without text.
std::optional<std::string> readClipboardText();

} // namespace morvex::test
