#pragma once

#include "platform/Error.h"

#include <string>
#include <string_view>

namespace morvex {

// What a web page item's web view may be given: pages of the web, and
// nothing else. Any other scheme would show this computer's files
// ("file:", "view-source:file:"), run a script in the application's web
// view ("javascript:") or load a page that never came from the web
// ("data:", "blob:", "about:").
//
// The text is read the way a web view reads an address: blanks and control
// characters around it are dropped, and tabs and line breaks anywhere in
// it, so "java\tscript:" counts as the script address a web view would run.
// Answers that cleaned address, or the sentence that names what was refused.
// The refusal carries kRefusedAddressCode.
Result<std::string> webPageAddress(std::string_view text);

inline constexpr const char* kRefusedAddressCode = "unsupported-address";

} // namespace morvex
