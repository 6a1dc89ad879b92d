/*
 * Answers the agent panel's questions from the values passed in alone, keeping no state. The setup
 * rules build on `status`, `isReady` and `needsSetup`, while the progress, sending and folder
 * rules each stand alone and depend on the order of their checks.
 */
#include "agent/AgentPanelRules.h"

namespace morvex {

AgentProvider AgentPanelRules::provider(const std::optional<AgentProvider>& conversationProvider,
                                        const std::optional<std::string>& preferred) {
    if (conversationProvider) return *conversationProvider;
    return preferred == displayName(AgentProvider::claude) ? AgentProvider::claude : AgentProvider::codex;
}

AgentSetup::Status AgentPanelRules::status(const std::map<AgentProvider, Status>& statuses,
                                           AgentProvider provider) {
    auto found = statuses.find(provider);
    return found == statuses.end() ? Status::checking : found->second;
}

bool AgentPanelRules::isReady(Status status) {
    return status == Status::chatGPT || status == Status::claudeAccount;
}

bool AgentPanelRules::needsSetup(Status status) {
    // Not the opposite of `isReady`: `checking` and `unknown` belong to neither group, so a
    // provider still being checked asks for no setup.
    return status == Status::missingProvider || status == Status::signedOut ||
           status == Status::missingRuntime || status == Status::apiBilling;
}

std::vector<AgentProvider>
AgentPanelRules::emptyStateSetupProviders(const std::map<AgentProvider, Status>& statuses,
                                          AgentProvider provider) {
    auto codex = status(statuses, AgentProvider::codex);
    auto claude = status(statuses, AgentProvider::claude);
    // With Codex signed out and Claude still checking, both rows show. Once Claude is ready, a
    // signed-out Codex shows its row only while it is the chosen provider.
    if (!isReady(codex) && !isReady(claude) && (needsSetup(codex) || needsSetup(claude)))
        return {AgentProvider::codex, AgentProvider::claude};
    if (needsSetup(status(statuses, provider))) return {provider};
    return {};
}

std::optional<std::string> AgentPanelRules::progressLine(const TranscriptState& state) {
    // Pending approvals hide the line even while stopping.
    if (!state.busy || state.approvalsPending) return std::nullopt;
    // A null list counts as no turns, which also guards the `back()` call below.
    bool noTurns = !state.turns || state.turns->empty();
    // Once the latest turn has tools the line is hidden, unless the agent is stopping.
    if (!state.stopping && !noTurns && !state.turns->back().tools().empty()) return std::nullopt;
    if (state.stopping) return "Stopping\u2026";
    return state.hasEntries ? "Working\u2026" : "Connecting\u2026";
}

bool AgentPanelRules::isBlank(std::string_view draft) {
    // Only these ASCII characters are blank; a no-break space counts as text.
    return draft.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

bool AgentPanelRules::canSend(const SendState& state, std::string_view draft) {
    return !state.historyLoading && !state.busy && !state.dictating && !isBlank(draft) &&
           !state.choosingProject;
}

std::optional<std::string> AgentPanelRules::setupStatusText(const std::optional<Status>& status) {
    // No status at all reads as still checking. `signedOut` gives no text here, although
    // `needsSetup` includes it.
    switch (status.value_or(Status::checking)) {
    case Status::missingRuntime:
        return "Node.js required";
    case Status::missingProvider:
        return "Setup required";
    case Status::apiBilling:
        return "API billing";
    case Status::unknown:
        return "Account status unavailable";
    case Status::checking:
        return "Checking connection\u2026";
    case Status::signedOut:
    case Status::chatGPT:
    case Status::claudeAccount:
        return std::nullopt;
    }
    return std::nullopt;
}

std::string AgentPanelRules::shellDirectory(const std::optional<std::string>& repositoryRoot,
                                            const std::optional<std::string>& projectFolder,
                                            const std::optional<std::filesystem::path>& documentFile,
                                            const std::filesystem::path& home) {
    // An empty root is treated like a missing one, so the search goes on to the next folder.
    if (repositoryRoot && !repositoryRoot->empty()) return *repositoryRoot;
    if (projectFolder) return *projectFolder;
    if (documentFile) return documentFile->parent_path().string();
    return home.string();
}

std::string AgentPanelRules::placeholder(AgentProvider provider) {
    return "Message " + std::string(displayName(provider)) + "\u2026";
}

} // namespace morvex
