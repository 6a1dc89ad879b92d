#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The output logs of managed Storybook servers: one file per start in
// AppPaths::applicationSupport()/"PreviewLogs", named by a new UUID.
struct ServerLog {
    static constexpr std::size_t kTailBytes = 32'000;
    static constexpr std::size_t kTailLines = 20;

    static std::filesystem::path folder();
    // Makes the folder and a new empty log file in it.
    static Result<std::filesystem::path> create();

    // The last lines of a log, for a failure message: "(no output)" when the
    // file is missing, unreadable or blank.
    static std::string recentOutput(const std::optional<std::filesystem::path>& log);
    // The last kTailLines non-empty lines of a log's text.
    static std::string recentLines(std::string_view text);
};

} // namespace morvex
