/*
 * Checks how a provider's setup state becomes the content of one row: its status text, its button
 * and its sign-out and cancel controls. The first table varies only the status with nothing
 * running. The second adds a running operation and compares the row it belongs to with the others.
 * Both go through agentSetupRowContent, which takes the row's provider and a state and needs no
 * live setup object.
 */
#include "agent/AgentSetupRowContent.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using Status = AgentSetup::Status;
using Action = AgentSetupRowContent::Action;

TEST(AgentSetupRowContentTest, EachStatusShowsItsTextAndNextStep) {
    struct Case {
        AgentProvider provider;
        Status status;
        std::optional<std::string> statusText;
        Action action;
        std::string actionTitle;
        bool offersSignOut;
    };
    // The status picks the action, and the provider picks the wording: connect reads "Set up"
    // while the program is missing and "Sign in to" once it only lacks an account. API billing is
    // the one status that offers both a sign-in and a sign-out, because a key is in use but no
    // account is. With checking and unknown there is nothing to press.
    const std::vector<Case> cases = {
        {AgentProvider::codex, Status::checking, "Checking connection…", Action::none, "", false},
        {AgentProvider::codex, Status::missingRuntime, "Node.js required", Action::installRuntime,
         "Install Node.js", false},
        {AgentProvider::claude, Status::missingProvider, "Setup required", Action::connect,
         "Set up Claude Code", false},
        {AgentProvider::codex, Status::signedOut, std::nullopt, Action::connect, "Sign in to ChatGPT", false},
        {AgentProvider::claude, Status::signedOut, std::nullopt, Action::connect, "Sign in to Claude", false},
        {AgentProvider::codex, Status::chatGPT, "ChatGPT connected", Action::none, "", true},
        {AgentProvider::claude, Status::claudeAccount, "Claude account connected", Action::none, "", true},
        {AgentProvider::claude, Status::apiBilling, "API billing", Action::connect, "Sign in to Claude",
         true},
        {AgentProvider::codex, Status::unknown, "Account status unavailable", Action::none, "", false},
    };
    for (const auto& c : cases) {
        // The status is traced as its number, which together with the provider name tells the
        // cases apart.
        SCOPED_TRACE(std::string(displayName(c.provider)) + " " + std::to_string(static_cast<int>(c.status)));
        AgentSetupState state;
        state.status = c.status;
        auto content = agentSetupRowContent(c.provider, state);
        EXPECT_EQ(content.name, displayName(c.provider));
        EXPECT_EQ(content.statusText, c.statusText);
        EXPECT_EQ(content.action, c.action);
        EXPECT_EQ(content.actionTitle, c.actionTitle);
        // With no operation running, a button is enabled exactly when there is an action, and
        // sign-out is enabled wherever it is offered.
        EXPECT_EQ(content.actionEnabled, c.action != Action::none);
        EXPECT_EQ(content.offersSignOut, c.offersSignOut);
        EXPECT_EQ(content.signOutEnabled, c.offersSignOut);
        EXPECT_FALSE(content.showsCancel);
    }
}

TEST(AgentSetupRowContentTest, ARunningOperationShowsProgressOnItsOwnRowAndBlocksEveryOther) {
    struct Case {
        std::string name;
        AgentProvider row;
        Status status;
        AgentProvider running;
        // None: the operation has no title.
        const char* operationTitle;
        bool canCancel;
        Action action;
        std::string actionTitle;
        bool actionEnabled;
        bool showsCancel;
    };
    // The title turns the own row into a progress row, and canCancel alone decides whether cancel
    // shows there. Without a title the own row keeps its connect button, but disabled, because the
    // operation still holds the setup. On another row connect is disabled as well, while the
    // Node.js link stays enabled.
    const std::vector<Case> cases = {
        {"own row, cancellable", AgentProvider::codex, Status::signedOut, AgentProvider::codex,
         "Waiting for Codex sign-in…", true, Action::progress, "Waiting for Codex sign-in…", true, true},
        {"own row, past cancelling", AgentProvider::codex, Status::signedOut, AgentProvider::codex,
         "Cancelling…", false, Action::progress, "Cancelling…", true, false},
        {"other row", AgentProvider::claude, Status::signedOut, AgentProvider::codex, "Installing Codex…",
         true, Action::connect, "Sign in to Claude", false, false},
        {"own row without a title", AgentProvider::claude, Status::missingProvider, AgentProvider::claude,
         nullptr, false, Action::connect, "Set up Claude Code", false, false},
        {"the Node.js link stays usable", AgentProvider::claude, Status::missingRuntime, AgentProvider::codex,
         "Installing Codex…", true, Action::installRuntime, "Install Node.js", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentSetupState state;
        state.status = c.status;
        state.currentOperation = c.running;
        // The guard leaves the title unset for a null pointer, since building a std::string from
        // null is undefined behaviour.
        if (c.operationTitle) state.operationTitle = c.operationTitle;
        state.canCancel = c.canCancel;
        auto content = agentSetupRowContent(c.row, state);
        EXPECT_EQ(content.action, c.action);
        EXPECT_EQ(content.actionTitle, c.actionTitle);
        EXPECT_EQ(content.actionEnabled, c.actionEnabled);
        EXPECT_EQ(content.showsCancel, c.showsCancel);
    }

    // The aggregate is filled by position: status, running provider, operation title, then
    // canCancel. A signed-in row keeps its sign-out control in view but disabled while Codex holds
    // the operation.
    auto signedIn = agentSetupRowContent(
        AgentProvider::claude, AgentSetupState{Status::claudeAccount, AgentProvider::codex, "…", true});
    EXPECT_TRUE(signedIn.offersSignOut);
    EXPECT_FALSE(signedIn.signOutEnabled) << "no sign-out while another provider is being set up";
}

} // namespace
} // namespace morvex
