#pragma once

#include <string>

namespace morvex {

// Replaces the contents of the desktop's general clipboard with plain text.
void copyToClipboard(const std::string& text);

} // namespace morvex
