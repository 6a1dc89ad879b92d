#pragma once

#include "platform/Error.h"

#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The cases of every project and Storybook failure. The case travels in
// Error::code (see WorkspaceError::code), the sentence in Error::message.
enum class WorkspaceErrorCase {
    invalidRoot,
    missingStorybook,
    commandFailed,
    designPageNotIndexed,
    storybookOutsideRepository,
    missingStartCommand,
    invalidStorybookURL,
    invalidStorybookResponse,
    storybookUnavailable,
    // A start command that came with a document from another machine, not yet
    // confirmed here: running it unasked would run someone else's command.
    unconfirmedStartCommand,
};

struct WorkspaceError {
    static Error invalidRoot(std::string_view path);
    static Error missingStorybook(std::string_view folderPath);
    // Used for every failed command, Git included.
    static Error commandFailed(std::string_view command, std::string_view output);
    static Error designPageNotIndexed(std::string_view detail);
    static Error storybookOutsideRepository();
    static Error missingStartCommand();
    static Error invalidStorybookURL();
    static Error invalidStorybookResponse();
    static Error storybookUnavailable();
    static Error unconfirmedStartCommand(std::string_view command);

    // The machine code of a case, as Error::code carries it.
    static std::string code(WorkspaceErrorCase errorCase);
    // The case of an error, or none for an error from elsewhere.
    static std::optional<WorkspaceErrorCase> caseOf(const Error& error);
};

} // namespace morvex
