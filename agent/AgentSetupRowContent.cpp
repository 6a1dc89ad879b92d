/*
 * Turns the shared setup's state for one provider into the text, action and sign-out flags of its
 * row. The overload taking the setup copies the needed values into a plain state and hands it to
 * the other overload, which does all the deciding. There the first matching branch picks the
 * action, so a titled operation of this provider hides whatever its status would ask for.
 */
#include "agent/AgentSetupRowContent.h"

namespace morvex {

namespace {

using Status = AgentSetup::Status;

std::optional<std::string> setupStatusText(Status status) {
    switch (status) {
    case Status::checking:
        return "Checking connection…";
    case Status::missingRuntime:
        return "Node.js required";
    case Status::missingProvider:
        return "Setup required";
    case Status::signedOut:
        // No text here: the sign-in button that this status brings already says it.
        return std::nullopt;
    case Status::chatGPT:
        return "ChatGPT connected";
    case Status::claudeAccount:
        return "Claude account connected";
    case Status::apiBilling:
        return "API billing";
    case Status::unknown:
        return "Account status unavailable";
    }
    return std::nullopt;
}

std::string signInTitle(AgentProvider provider) {
    return provider == AgentProvider::codex ? "Sign in to ChatGPT" : "Sign in to Claude";
}

} // namespace

AgentSetupRowContent agentSetupRowContent(AgentProvider provider, const AgentSetupState& state) {
    AgentSetupRowContent content;
    content.name = std::string(displayName(provider));
    content.statusText = setupStatusText(state.status);
    const bool busy = state.currentOperation.has_value();

    // An operation of the other provider does not match, and neither does one still without a
    // title. Both fall through to the status branches, where busy disables the connect button.
    if (state.currentOperation == provider && state.operationTitle) {
        content.action = AgentSetupRowContent::Action::progress;
        content.actionTitle = *state.operationTitle;
        content.actionEnabled = true;
        content.showsCancel = state.canCancel;
    } else if (state.status == Status::missingRuntime) {
        content.action = AgentSetupRowContent::Action::installRuntime;
        content.actionTitle = "Install Node.js";
        // Stays enabled while busy, because the link starts no operation of the setup.
        content.actionEnabled = true;
    } else if (state.status == Status::missingProvider) {
        content.action = AgentSetupRowContent::Action::connect;
        content.actionTitle = "Set up " + content.name;
        content.actionEnabled = !busy;
    } else if (state.status == Status::signedOut || state.status == Status::apiBilling) {
        content.action = AgentSetupRowContent::Action::connect;
        // API billing comes here too, so such a row offers signing in to an account as well as
        // signing out. A status that no branch names keeps the default action, none, with an empty
        // title.
        content.actionTitle = signInTitle(provider);
        content.actionEnabled = !busy;
    }

    content.offersSignOut = state.status == Status::chatGPT || state.status == Status::claudeAccount ||
                            state.status == Status::apiBilling;
    content.signOutEnabled = content.offersSignOut && !busy;
    return content;
}

AgentSetupRowContent agentSetupRowContent(AgentProvider provider, const AgentSetup& setup) {
    return agentSetupRowContent(provider, AgentSetupState{
                                              .status = setup.status(provider),
                                              .currentOperation = setup.currentOperation(),
                                              .operationTitle = setup.operationTitle(),
                                              .canCancel = setup.canCancel(),
                                          });
}

} // namespace morvex
