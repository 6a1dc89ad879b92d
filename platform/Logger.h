#pragma once

#include <string_view>

namespace morvex {

enum class LogLevel { debug, info, fault };

// Sparse logging through GLib's structured log, to the journal where there is
// one: domain "app.morvex.Morvex", the category in a CATEGORY field. Debug and
// info lines show only when G_MESSAGES_DEBUG names the domain (or "all");
// faults always show.
//
// Logs outlive the session and are read by others: callers never pass
// secrets, tokens, keys or document contents, only what identifies a failure.
void writeLog(LogLevel level, std::string_view category, std::string_view message);

inline void logDebug(std::string_view category, std::string_view message) {
    writeLog(LogLevel::debug, category, message);
}
inline void logInfo(std::string_view category, std::string_view message) {
    writeLog(LogLevel::info, category, message);
}
inline void logFault(std::string_view category, std::string_view message) {
    writeLog(LogLevel::fault, category, message);
}

} // namespace morvex
