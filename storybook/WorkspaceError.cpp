/*
 * Turns each kind of workspace failure into an Error that carries a sentence for people and a
 * stable code for programs. The factory functions word the sentence and pass through make, which
 * takes the code from one table. caseOf reads the same table the other way round, so callers can
 * branch on the kind of failure without looking at the wording.
 */
#include "storybook/WorkspaceError.h"

#include "storybook/TextTrim.h"

#include <array>
#include <utility>

namespace morvex {

namespace {

// Both directions of the mapping depend on this table, so a new enum case needs a row here and a
// larger size. The size must equal the number of rows: a spare slot would pair the first enum
// value with an empty code, and caseOf would then report an error with an empty code as
// invalidRoot.
constexpr std::array<std::pair<WorkspaceErrorCase, std::string_view>, 10> kCodes{{
    {WorkspaceErrorCase::invalidRoot, "workspace.invalidRoot"},
    {WorkspaceErrorCase::missingStorybook, "workspace.missingStorybook"},
    {WorkspaceErrorCase::commandFailed, "workspace.commandFailed"},
    {WorkspaceErrorCase::designPageNotIndexed, "workspace.designPageNotIndexed"},
    {WorkspaceErrorCase::storybookOutsideRepository, "workspace.storybookOutsideRepository"},
    {WorkspaceErrorCase::missingStartCommand, "workspace.missingStartCommand"},
    {WorkspaceErrorCase::invalidStorybookURL, "workspace.invalidStorybookURL"},
    {WorkspaceErrorCase::invalidStorybookResponse, "workspace.invalidStorybookResponse"},
    {WorkspaceErrorCase::storybookUnavailable, "workspace.storybookUnavailable"},
    {WorkspaceErrorCase::unconfirmedStartCommand, "workspace.unconfirmedStartCommand"},
}};

Error make(WorkspaceErrorCase errorCase, std::string message) {
    return Error{std::move(message), WorkspaceError::code(errorCase)};
}

} // namespace

Error WorkspaceError::invalidRoot(std::string_view path) {
    return make(WorkspaceErrorCase::invalidRoot, "Workspace root does not exist: " + std::string(path));
}

Error WorkspaceError::missingStorybook(std::string_view folderPath) {
    return make(WorkspaceErrorCase::missingStorybook,
                "No Storybook main config found at " + std::string(folderPath) +
                    "/.storybook/main.{ts,tsx,js,jsx,mjs,cjs}. A folder containing only stories is not a "
                    "Storybook host; call workspace_connect with rootPath alone to discover hosts.");
}

Error WorkspaceError::commandFailed(std::string_view command, std::string_view output) {
    std::string message = "Storybook failed to start (" + std::string(command) + ").";
    // Output of nothing but white space adds no empty second line. With command "npm start" and
    // output "\nport in use\n" the message is "Storybook failed to start (npm start).", a line
    // break and "port in use".
    if (auto detail = trimmedWhitespace(output); !detail.empty()) message += "\n" + std::string(detail);
    return make(WorkspaceErrorCase::commandFailed, std::move(message));
}

// The detail follows a finished sentence and a space, so it should read as a sentence of its own.
Error WorkspaceError::designPageNotIndexed(std::string_view detail) {
    return make(WorkspaceErrorCase::designPageNotIndexed,
                "Storybook did not index Morvex/Design pages. " + std::string(detail));
}

Error WorkspaceError::storybookOutsideRepository() {
    return make(WorkspaceErrorCase::storybookOutsideRepository,
                "Storybook must live inside the connected Git repository.");
}

Error WorkspaceError::missingStartCommand() {
    return make(WorkspaceErrorCase::missingStartCommand, "No Storybook start command is configured.");
}

Error WorkspaceError::invalidStorybookURL() {
    return make(WorkspaceErrorCase::invalidStorybookURL, "The configured Storybook URL is invalid.");
}

Error WorkspaceError::invalidStorybookResponse() {
    return make(WorkspaceErrorCase::invalidStorybookResponse,
                "This address is not returning a Storybook story index. Check the server and port.");
}

Error WorkspaceError::storybookUnavailable() {
    return make(WorkspaceErrorCase::storybookUnavailable, "Storybook isn’t running.");
}

Error WorkspaceError::unconfirmedStartCommand(std::string_view command) {
    return make(WorkspaceErrorCase::unconfirmedStartCommand,
                "Confirm the Storybook start command before Morvex runs it on this computer: " +
                    std::string(command));
}

// A value without a row in kCodes gives an empty code, which caseOf cannot map back.
std::string WorkspaceError::code(WorkspaceErrorCase errorCase) {
    for (const auto& [candidate, code] : kCodes)
        if (candidate == errorCase) return std::string(code);
    return {};
}

// Only the code is compared, exactly and with case. Messages can therefore be reworded freely,
// while a changed code string must change in the table for both directions.
std::optional<WorkspaceErrorCase> WorkspaceError::caseOf(const Error& error) {
    for (const auto& [candidate, code] : kCodes)
        if (code == error.code) return candidate;
    return std::nullopt;
}

} // namespace morvex
