#pragma once

namespace morvex {

// How the desktop knows a canvas document: the MIME type the installed
// shared-mime-info file declares for "*.morvex", which the .desktop file
// says the application opens.
inline constexpr const char* kDocumentMimeType = "application/x-morvex";
inline constexpr const char* kDocumentPattern = "*.morvex";

} // namespace morvex
