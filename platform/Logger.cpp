#include "platform/Logger.h"

#include <glib.h>
#include <string>

namespace morvex {

namespace {

constexpr const char* logDomain = "app.morvex.Morvex";

struct LevelMapping {
    GLogLevelFlags flags;
    const char* priority; // syslog priority, which the journal files by
};

LevelMapping mapping(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return {G_LOG_LEVEL_DEBUG, "7"};
    case LogLevel::info:
        return {G_LOG_LEVEL_INFO, "6"};
    case LogLevel::fault:
        // A warning rather than a critical: a fault of ours is worth reading,
        // but must not abort runs that make GLib criticals fatal.
        return {G_LOG_LEVEL_WARNING, "4"};
    }
    return {G_LOG_LEVEL_WARNING, "4"};
}

} // namespace

void writeLog(LogLevel level, std::string_view category, std::string_view message) {
    const auto [flags, priority] = mapping(level);
    const std::string categoryText(category);
    // The terminal writer shows only MESSAGE, so the category leads it too.
    const std::string messageText = categoryText + ": " + std::string(message);
    const GLogField fields[] = {
        {"GLIB_DOMAIN", logDomain, -1},
        {"PRIORITY", priority, -1},
        {"CATEGORY", categoryText.c_str(), -1},
        {"MESSAGE", messageText.c_str(), -1},
    };
    g_log_structured_array(flags, fields, G_N_ELEMENTS(fields));
}

} // namespace morvex
