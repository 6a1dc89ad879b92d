#pragma once

#include "agent/AgentProvider.h"
#include "agent/AgentSetup.h"
#include "agent/AgentTurn.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The decisions of the agent panel that need no display: which provider it
// talks to, what the transcript's progress line and empty conversation show,
// and whether the composer may send.
struct AgentPanelRules {
    using Status = AgentSetup::Status;

    static constexpr std::string_view kPreferredProviderKey = "Morvex.agentProvider";

    // The conversation's own provider wins; otherwise exactly "Claude Code"
    // picks Claude Code and anything else Codex.
    static AgentProvider provider(const std::optional<AgentProvider>& conversationProvider,
                                  const std::optional<std::string>& preferred);

    // A provider without a checked status is still being checked.
    static Status status(const std::map<AgentProvider, Status>& statuses, AgentProvider provider);
    static bool isReady(Status status);
    static bool needsSetup(Status status);
    // The providers whose setup rows an empty conversation shows.
    static std::vector<AgentProvider>
    emptyStateSetupProviders(const std::map<AgentProvider, Status>& statuses, AgentProvider provider);

    struct TranscriptState {
        bool busy = false;
        bool stopping = false;
        bool hasEntries = false;
        bool approvalsPending = false;
        const std::vector<AgentTurn>* turns = nullptr;
    };
    // The progress line under the turns, or none when it is hidden.
    static std::optional<std::string> progressLine(const TranscriptState& state);

    // A draft of nothing but spaces and line breaks counts as empty.
    static bool isBlank(std::string_view draft);
    struct SendState {
        bool historyLoading = false;
        bool busy = false;
        bool dictating = false;
        bool choosingProject = false;
    };
    static bool canSend(const SendState& state, std::string_view draft);

    // The composer's status line about the provider's setup, or none.
    static std::optional<std::string> setupStatusText(const std::optional<Status>& status);
    // The folder the panel's shell starts in: the connected repository's
    // root, else the folder chosen for the document, else the folder of the
    // document's file, else home.
    static std::string shellDirectory(const std::optional<std::string>& repositoryRoot,
                                      const std::optional<std::string>& projectFolder,
                                      const std::optional<std::filesystem::path>& documentFile,
                                      const std::filesystem::path& home);
    // The draft editor's placeholder, e.g. "Message Codex…".
    static std::string placeholder(AgentProvider provider);
};

} // namespace morvex
