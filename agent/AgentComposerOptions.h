#pragma once

#include "agent/AgentRecords.h"
#include "agent/AgentSetup.h"

#include <string>
#include <vector>

namespace morvex {

// What the composer's option controls show, from the session's reported
// option groups and the provider's setup.
struct AgentComposerOptions {
    // The chosen model's title and the reasoning level's, joined by " · ";
    // "Options" when the session reports neither.
    static std::string configurationTitle(const std::vector<AgentConversationConfiguration>& configuration);

    // The "Models" button connects to load the options: only for an account
    // sign-in (API billing would cost money for nothing), with no options yet
    // and no turn running.
    static bool showsModelsButton(AgentSetup::Status status, bool hasConfiguration, bool busy);
};

} // namespace morvex
