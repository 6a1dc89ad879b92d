#pragma once

#include "agent/AgentProvider.h"
#include "agent/AgentSetup.h"

#include <optional>
#include <string>

namespace morvex {

// What one provider's setup row shows for the shared setup's state: the text
// beside the name, the one action line under it and the sign-out entry of its
// menu. A plain value, so every state is checked without a display.
struct AgentSetupRowContent {
    enum class Action {
        none,
        // The running operation's title, with "Cancel" while it can be cancelled.
        progress,
        // A link to the Node.js website.
        installRuntime,
        // A button that starts setup's connect for the provider.
        connect,
    };

    std::string name;
    std::optional<std::string> statusText;
    Action action = Action::none;
    // The operation title, the link's or the button's label.
    std::string actionTitle;
    bool actionEnabled = false;
    bool showsCancel = false;
    bool offersSignOut = false;
    bool signOutEnabled = false;

    bool operator==(const AgentSetupRowContent&) const = default;
};

struct AgentSetupState {
    AgentSetup::Status status = AgentSetup::Status::checking;
    std::optional<AgentProvider> currentOperation;
    std::optional<std::string> operationTitle;
    bool canCancel = false;
};

inline constexpr std::string_view kNodeWebsite = "https://nodejs.org/";

AgentSetupRowContent agentSetupRowContent(AgentProvider provider, const AgentSetupState& state);
AgentSetupRowContent agentSetupRowContent(AgentProvider provider, const AgentSetup& setup);

} // namespace morvex
