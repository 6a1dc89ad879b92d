#pragma once

#include <string>

namespace morvex {

// Opens a file:// or http(s) address with the desktop's default application
// for it (a file in its editor, an address in the browser), without waiting.
// Addresses of any other scheme are refused: nothing a document names is run.
void openWithDefaultHandler(const std::string& uri);

} // namespace morvex
